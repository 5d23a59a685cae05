// Reading the relay's answer at 1 KiB, 1 MiB and 64 MiB. The answer streams as a
// long reply does: each record repeats the reply so far, a little longer each
// time, and an end record follows. Only the final record is cut out and parsed;
// the text check is the one pass over every byte, so the reading should take time
// in proportion to the answer's size.
#include "lingofold/answer.h"
#include "lingofold/content_coding.h"
#include "lingofold/text_charset.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace {

// The answer of about `size` bytes (a little more: whole records).
const std::string& answer_of(std::size_t size) {
  static std::map<std::size_t, std::string> made;
  auto& answer = made[size];
  if (!answer.empty()) return answer;
  const std::string unit = "Translation, version one; 翻译 ";
  std::string full;
  answer.reserve(size + (1 << 16));
  for (std::size_t i = 1; answer.size() < size; ++i) {
    // The reply grows by 4/3 of a byte a record: 64 MiB come to about 10 000 records.
    std::size_t length = 4 * i / 3;
    while (full.size() <= length) full += unit;
    while (length > 0 && (static_cast<unsigned char>(full[length]) & 0xC0) == 0x80) --length;
    answer += "data: {\"message\": {\"id\": \"bbbbbbbb-bbbb-1bbb-8bbb-bbbbbbbbbbbb\", \"content\": {\"content_type\": "
              "\"text\", \"parts\": [\"";
    answer.append(full, 0, length);
    answer += "\"]}}, \"conversation_id\": \"cccccccc-cccc-1ccc-8ccc-cccccccccccc\", \"error\": null}\n\n";
  }
  answer += "data: [DONE]\n\n";
  return answer;
}

void report(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// The whole reading, as the HTTP client and fetch_chatgpt do it: the body taken
// in 16 KiB pieces through the (identity) content decoder, the text check, the
// cut, the parse of the final record and the reply's path.
void answer_reading(benchmark::State& state) {
  const std::string& answer = answer_of(static_cast<std::size_t>(state.range(0)));
  constexpr std::size_t piece = 16 << 10;
  for (auto _ : state) {
    std::string body;
    lingofold::content_decoder decoder("");
    for (std::size_t at = 0; at < answer.size(); at += piece) {
      decoder.feed(std::string_view(answer).substr(at, piece), body);
    }
    decoder.finish();
    const std::string text = lingofold::decode_text(std::move(body), lingofold::charset_of("text/event-stream"));
    auto record = lingofold::parse_record(*lingofold::final_segment(text));
    benchmark::DoNotOptimize(lingofold::reply_of(record));
  }
  report(state, answer.size());
}

// The cut alone: the last two separators, found from the end.
void cut(benchmark::State& state) {
  const std::string& answer = answer_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lingofold::final_segment(answer));
  report(state, answer.size());
}

// The cut, the parse of the final record and the reply's path.
void cut_and_parse(benchmark::State& state) {
  const std::string& answer = answer_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto record = lingofold::parse_record(*lingofold::final_segment(answer));
    benchmark::DoNotOptimize(lingofold::reply_of(record));
  }
  report(state, answer.size());
}

// The check that the body is UTF-8, over every byte (no copy when it is).
void text_check(benchmark::State& state) {
  std::string answer = answer_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    answer = lingofold::decode_text(std::move(answer), "utf-8");
    benchmark::DoNotOptimize(answer.data());
  }
  report(state, answer.size());
}

// Every segment in list form, as only the failure records need it.
void list_form(benchmark::State& state) {
  const std::string& answer = answer_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lingofold::segments_list_form(answer));
  report(state, answer.size());
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 10)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(answer_reading)->Apply(sizes);
BENCHMARK(cut)->Apply(sizes);
BENCHMARK(cut_and_parse)->Apply(sizes);
BENCHMARK(text_check)->Apply(sizes);
BENCHMARK(list_form)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
