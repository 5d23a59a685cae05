// Which proxy, if any, a request uses, from the *_proxy environment variables in
// any letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lingofold {

using environment_entries = std::vector<std::pair<std::string, std::string>>;

// The proxy for a request with `scheme` to `host`:`port`: the variable of that
// scheme, else that of "all" (a value without "://" is an http proxy's address);
// nullopt when none is set or no_proxy lists the host. A variable whose name is
// all lower case wins over other spellings of it, and an empty one cancels them.
// no_proxy: comma-separated entries; "*" matches every host, an entry matches the
// host itself and its subdomains (a leading dot is ignored), "host:port" only that
// port, and an IPv4 network "a.b.c.d/n" every address inside it.
std::optional<std::string> proxy_for(std::string_view scheme, std::string_view host, int port,
                                     const environment_entries& environment);

}  // namespace lingofold
