// Decoding the largest reply an import asks for: a listing for 99 games at
// once, each inner envelope with a few images; and building its address.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "steamgriddb_client/records.h"
#include "steamgriddb_client/request_urls.h"

namespace {

std::string per_game_reply(int games, int images_per_game) {
  std::string body = R"({"success":true,"data":[)";
  for (int g = 0; g < games; ++g) {
    if (g > 0) body += ',';
    body += R"({"success":true,"data":[)";
    for (int i = 0; i < images_per_game; ++i) {
      if (i > 0) body += ',';
      body += fmt::format(
          R"({{"id":{},"score":3,"style":"alternate","width":920,"height":430,"nsfw":false,)"
          R"("humor":false,"notes":null,"mime":"image/png","language":"en",)"
          R"("url":"https://cdn.test/grid/{}.png","thumb":"https://cdn.test/thumb/{}.png",)"
          R"("lock":false,"epilepsy":false,"upvotes":10,"downvotes":1,)"
          R"("author":{{"name":"someone","steam64":"76561197960287930","avatar":"https://a/x.jpg"}}}})",
          g * 100 + i, g, g);
    }
    body += "]}";
  }
  return body + "]}";
}

void BM_DecodeListingForSeveralGames(benchmark::State& state) {
  const std::string body = per_game_reply(99, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto decoded = kelpo::decode_per_game_response(body);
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

}  // namespace
