// Reading a long answer: 10 000 records of 64 MiB in all, each repeating the reply
// so far, as a long reply streams. Only the final record is cut out and parsed;
// the text check is the one pass over every byte.
#include "lingofold/answer.h"
#include "lingofold/text_charset.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

namespace {

constexpr int record_count = 10000;
constexpr std::size_t answer_size = 64u << 20;

const std::string& long_answer() {
  static const std::string answer = [] {
    // Record i carries a reply of about 2 * i * average / count bytes, so the sum
    // of all records comes to answer_size.
    const std::size_t overhead = 140;
    const std::size_t average = answer_size / record_count;
    const std::string unit = "Translation, version one; 翻译 ";
    std::string full;
    while (full.size() < 2 * average) full += unit;
    std::string text;
    text.reserve(answer_size + (1 << 20));
    for (int i = 1; i <= record_count; ++i) {
      std::size_t length = std::min(full.size(), 2 * average * i / record_count);
      length = length > overhead ? length - overhead : 0;
      while (length > 0 && (static_cast<unsigned char>(full[length]) & 0xC0) == 0x80) --length;
      text += "data: {\"message\": {\"id\": \"bbbbbbbb-bbbb-1bbb-8bbb-bbbbbbbbbbbb\", \"content\": {\"content_type\": "
              "\"text\", \"parts\": [\"";
      text.append(full, 0, length);
      text += "\"]}}, \"conversation_id\": \"cccccccc-cccc-1ccc-8ccc-cccccccccccc\", \"error\": null}\n\n";
    }
    text += "data: [DONE]\n\n";
    return text;
  }();
  return answer;
}

void report(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["answer_MiB"] = static_cast<double>(long_answer().size()) / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// The cut: the last two separators, found from the end.
void cut(benchmark::State& state) {
  const std::string& answer = long_answer();
  for (auto _ : state) benchmark::DoNotOptimize(lingofold::final_segment(answer));
  report(state, answer.size());
}
BENCHMARK(cut);

// The cut, the parse of the final record and the reply's path.
void cut_and_parse(benchmark::State& state) {
  const std::string& answer = long_answer();
  for (auto _ : state) {
    auto record = lingofold::parse_record(*lingofold::final_segment(answer));
    benchmark::DoNotOptimize(lingofold::reply_of(record));
  }
  report(state, answer.size());
}
BENCHMARK(cut_and_parse)->Unit(benchmark::kMicrosecond);

// The check that the body is UTF-8, over every byte (no copy when it is).
void text_check(benchmark::State& state) {
  std::string answer = long_answer();
  for (auto _ : state) {
    answer = lingofold::decode_text(std::move(answer), "utf-8");
    benchmark::DoNotOptimize(answer.data());
  }
  report(state, answer.size());
}
BENCHMARK(text_check)->Unit(benchmark::kMillisecond);

// Every segment in list form, as only the failure records need it.
void list_form(benchmark::State& state) {
  const std::string& answer = long_answer();
  for (auto _ : state) benchmark::DoNotOptimize(lingofold::segments_list_form(answer));
  report(state, answer.size());
}
BENCHMARK(list_form)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
