// Reading keystore documents: a sealed-shape document (453 bytes), and a
// 20 MB document made mostly of unrecognised members (long strings with some
// escapes, non-ASCII text, numbers, nested arrays and objects) whose record
// fields come last, so the whole text is skipped first.
//
//   keystore_read_bench                      run the benchmarks
//   keystore_read_bench --dump=PATH          write the 20 MB document to PATH
//                                            (to time another parser on it)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fixtures/native/keystore_documents.h"
#include "keystore/keystore.h"

namespace {

std::string sealed_document() { return tolvane::keystore_to_json(tolvane::sealed_shape()); }

// A fixed pseudo-random sequence, so every run reads the same text.
struct Lcg {
  uint64_t state = 0x9E3779B97F4A7C15;
  uint32_t next(uint32_t bound) {
    state = state * 6364136223846793005 + 1442695040888963407;
    return static_cast<uint32_t>((state >> 33) % bound);
  }
};

void append_long_string(std::string& out, Lcg& random) {
  static const char* const kPieces[] = {
      "lorem ipsum dolor sit amet ", "0123456789abcdef", "\\\"quoted\\\" ", "\\n", "\\u00e9",
      "caf\xC3\xA9 \xE2\x82\xAC ",   "/path/to/thing "};
  out += '"';
  const uint32_t length = 200 + random.next(3800);
  const size_t start = out.size();
  while (out.size() - start < length) {
    const uint32_t pick = random.next(20);
    out += pick < 14 ? kPieces[0] : kPieces[1 + pick % 6];
  }
  out += '"';
}

void append_unrecognised_value(std::string& out, Lcg& random) {
  switch (random.next(4)) {
    case 0:
      append_long_string(out, random);
      break;
    case 1:
      out += "[1,-2.5e3,123456789,0.001,true,false,null,18446744073709551616,-0.0]";
      break;
    case 2:
      out += R"({"a":{"b":[{"c":"short"},[[],{}],"x",{"d":[1,2,{"e":null}]}]},"f":"g"})";
      break;
    default:
      out += R"(["caf\u00e9","\ud83d\ude00",{"k":"v","n":[0,1,2,3,4,5,6,7,8,9]}])";
      break;
  }
}

std::string mostly_unrecognised_document(size_t size) {
  const std::string sealed = sealed_document();
  std::string out = "{";
  Lcg random;
  for (size_t i = 0; out.size() < size - sealed.size(); ++i) {
    out += "\"member" + std::to_string(i) + "\":";
    append_unrecognised_value(out, random);
    out += ",\n";
  }
  out += sealed.substr(1);  // the record's own members close the object
  return out;
}

void BM_ReadSealedDocument(benchmark::State& state) {
  const std::string text = sealed_document();
  for (auto _ : state) {
    tolvane::Result<tolvane::Keystore> read = tolvane::keystore_from_json(text);
    benchmark::DoNotOptimize(read);
    if (!read) state.SkipWithError(read.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSealedDocument);

void BM_ReadMostlyUnrecognisedMembers(benchmark::State& state) {
  const std::string text = mostly_unrecognised_document(20 << 20);
  for (auto _ : state) {
    tolvane::Result<tolvane::Keystore> read = tolvane::keystore_from_json(text);
    benchmark::DoNotOptimize(read);
    if (!read) state.SkipWithError(read.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadMostlyUnrecognisedMembers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--dump=", 7) == 0) {
    const std::string text = mostly_unrecognised_document(20 << 20);
    std::FILE* file = std::fopen(argv[1] + 7, "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) return 1;
    return std::fclose(file) == 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
