// Decoding the largest reply an import asks for: a listing for 99 games at
// once, each inner envelope with a few images; and building its address.
//
// BM_PeakMemoryOfLargestReply decodes replies as large as an API reply may
// be (HttpLimits::max_api_reply_bytes, 8 MB) and reports the most memory the
// decode held at once beyond the body itself, as allocation_counter.h counts:
//   build/bench/steamgriddb_client_bench --benchmark_filter=PeakMemory
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "steamgriddb_client/http.h"
#include "steamgriddb_client/records.h"
#include "steamgriddb_client/request_urls.h"

using bench_memory::g_live;
using bench_memory::g_peak;

namespace {

std::string image_record(int game, int image) {
  return fmt::format(
      R"({{"id":{},"score":3,"style":"alternate","width":920,"height":430,"nsfw":false,)"
      R"("humor":false,"notes":null,"mime":"image/png","language":"en",)"
      R"("url":"https://cdn.test/grid/{}.png","thumb":"https://cdn.test/thumb/{}.png",)"
      R"("lock":false,"epilepsy":false,"upvotes":10,"downvotes":1,)"
      R"("author":{{"name":"someone","steam64":"76561197960287930","avatar":"https://a/x.jpg"}}}})",
      game * 100 + image, game, game);
}

std::string per_game_reply(int games, int images_per_game) {
  std::string body = R"({"success":true,"data":[)";
  for (int g = 0; g < games; ++g) {
    if (g > 0) body += ',';
    body += R"({"success":true,"data":[)";
    for (int i = 0; i < images_per_game; ++i) {
      if (i > 0) body += ',';
      body += image_record(g, i);
    }
    body += "]}";
  }
  return body + "]}";
}

void BM_DecodeListingForSeveralGames(benchmark::State& state) {
  const std::string body = per_game_reply(99, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto decoded = kelpo::decode_per_game_response(body, 99);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeListingForSeveralGames)->Arg(1)->Arg(5);

void BM_ListingAddressFor99Games(benchmark::State& state) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id = 5000; id < 5099; ++id) ids.push_back(id);
  const kelpo::ImageQuery query{kelpo::ImageQuery::Grids{kelpo::GridFilters{
      .dimensions = std::vector{kelpo::GridDimension::D920x430, kelpo::GridDimension::D460x215},
      .types = std::vector{kelpo::AnimationFilter::Animated},
      .nsfw = kelpo::FlagFilter::False}}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelpo::images_url("https://www.steamgriddb.com/api/v2", ids, query));
  }
}
BENCHMARK(BM_ListingAddressFor99Games);

// Replies of the largest size allowed, in the shapes that cost the most.
enum class LargeReply {
  Listing,        // a 99-game listing of ordinary images, decoded whole
  EmptyRecords,   // `{}` after `{}` where a listing's games stand
  EmptyStrings,   // `""` after `""` in a failed search's error list
};

std::string large_reply(LargeReply shape) {
  const std::size_t size = kelpo::HttpLimits{}.max_api_reply_bytes;
  std::string body;
  body.reserve(size);
  switch (shape) {
    case LargeReply::Listing: {
      const int per_game = static_cast<int>(size / 99 / image_record(0, 0).size());
      body = per_game_reply(99, per_game - 1);
      break;
    }
    case LargeReply::EmptyRecords:
      body = R"({"success":true,"data":[{})";
      while (body.size() + 5 < size) body += ",{}";
      body += "]}";
      break;
    case LargeReply::EmptyStrings:
      body = R"({"success":false,"errors":["")";
      while (body.size() + 5 < size) body += R"(,"")";
      body += "]}";
      break;
  }
  return body;
}

// Decodes each reply as the request that gets it would; counters:
// peak_bytes, the most held at once during the decode (the body excluded),
// and per_reply_byte, that peak divided by the body's size.
void BM_PeakMemoryOfLargestReply(benchmark::State& state) {
  const auto shape = static_cast<LargeReply>(state.range(0));
  const std::string body = large_reply(shape);
  std::size_t peak = 0;
  bool decoded = false;
  for (auto _ : state) {
    const std::size_t before = g_live;
    g_peak = g_live;
    if (shape == LargeReply::EmptyStrings) {
      auto reply = kelpo::decode_search_response(body);
      decoded = reply.has_value();
      benchmark::DoNotOptimize(reply);
    } else {
      auto reply = kelpo::decode_per_game_response(body, 99);
      decoded = reply.has_value();
      benchmark::DoNotOptimize(reply);
    }
    peak = std::max(peak, g_peak - before);
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["per_reply_byte"] = static_cast<double>(peak) / static_cast<double>(body.size());
  state.counters["decoded"] = decoded ? 1 : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_PeakMemoryOfLargestReply)
    ->ArgName("shape")
    ->Arg(static_cast<int>(LargeReply::Listing))
    ->Arg(static_cast<int>(LargeReply::EmptyRecords))
    ->Arg(static_cast<int>(LargeReply::EmptyStrings))
    ->Unit(benchmark::kMillisecond);

}  // namespace
