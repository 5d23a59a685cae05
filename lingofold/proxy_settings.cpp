/*
 * Chooses the proxy for a request from environment entries handed in by the caller, or none.
 * proxy_for first gathers the *_proxy variables into a map by scheme, then lets the "no" entry
 * rule the host out, and then looks for the scheme's own entry before "all".
 */
#include "lingofold/proxy_settings.h"

#include "lingofold/ascii_text.h"

#include <arpa/inet.h>

#include <map>

namespace lingofold {

namespace {

constexpr std::string_view suffix = "_proxy";

// scheme -> value: a lower-case name wins over its other spellings, and an empty
// one cancels them.
std::map<std::string, std::string> proxy_variables(const environment_entries& environment) {
  std::map<std::string, std::string> found;
  for (const auto& [name, value] : environment) {
    const std::string lower = ascii_lowered(name);
    if (lower.size() > suffix.size() && lower.ends_with(suffix) && !value.empty()) {
      found[lower.substr(0, lower.size() - suffix.size())] = value;
    }
  }
  // A second pass, so that lower-case names win wherever they stand in the environment:
  // HTTP_PROXY=a with an empty http_proxy leaves no "http" entry.
  for (const auto& [name, value] : environment) {
    if (name.size() > suffix.size() && name.ends_with(suffix) && ascii_lowered(name) == name) {
      const std::string scheme = name.substr(0, name.size() - suffix.size());
      if (value.empty()) {
        found.erase(scheme);
      } else {
        found[scheme] = value;
      }
    }
  }
  return found;
}

// Does not resolve names: a host that is not a dotted IPv4 address never matches.
bool in_ipv4_network(std::string_view host, std::string_view network) {
  const auto slash = network.find('/');
  if (slash == std::string_view::npos) return false;
  in_addr address{}, base{};
  const std::string host_text(host), base_text(network.substr(0, slash));
  if (inet_pton(AF_INET, host_text.c_str(), &address) != 1 || inet_pton(AF_INET, base_text.c_str(), &base) != 1) {
    return false;
  }
  int bits = -1;
  try {
    bits = std::stoi(std::string(network.substr(slash + 1)));
  } catch (...) {
    return false;
  }
  if (bits < 0 || bits > 32) return false;
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (ntohl(address.s_addr) & mask) == (ntohl(base.s_addr) & mask);
}

bool bypassed(std::string_view host, int port, std::string_view no_proxy) {
  const std::string host_lower = ascii_lowered(host);
  const std::string host_port = host_lower + ":" + std::to_string(port);
  for (const std::string_view item : comma_items(no_proxy, " \t\n\v\f\r")) {
    std::string entry = ascii_lowered(item);
    if (entry == "*") return true;
    if (in_ipv4_network(host_lower, entry)) return true;
    if (entry.front() == '.') entry.erase(0, 1);
    const std::string& subject = entry.find(':') != std::string::npos && entry.front() != '[' ? host_port : host_lower;
    // The dot before the match keeps to whole labels: "example.com" covers "api.example.com" but
    // not "notexample.com".
    if (subject == entry || (subject.size() > entry.size() && subject.ends_with(entry) &&
                             subject[subject.size() - entry.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> proxy_for(std::string_view scheme, std::string_view host, int port,
                                     const environment_entries& environment) {
  const auto variables = proxy_variables(environment);
  if (const auto no = variables.find("no"); no != variables.end() && bypassed(host, port, no->second)) {
    return std::nullopt;
  }
  auto chosen = variables.find(ascii_lowered(scheme));
  // A scheme entry cancelled by an empty variable counts as missing, so "all" still applies.
  if (chosen == variables.end()) chosen = variables.find("all");
  if (chosen == variables.end()) return std::nullopt;
  std::string proxy = chosen->second;
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace lingofold
