/*
 * Feeds hand-written JSON to the three response decoders and checks either the decoded records or
 * the exact error text, including line and column. record_image_json produces one valid image and
 * can swap a single substring, and listing wraps it in a success envelope. decode_error routes a
 * body to decode_images_response, to decode_per_game_response for two games, or to
 * decode_search_response. The cases cover field types and ranges, untagged style and mime values,
 * envelopes as objects or arrays, and search hits in both shapes.
 */
#include "steamgriddb_client/records.h"

#include <gtest/gtest.h>

#include <string>

namespace kelpo {
namespace {

// One image as the service sends it; `extra` lands before the closing brace.
std::string record_image_json(std::string_view replace_from = "", std::string_view replace_to = "") {
  // Every field is present with a distinct value so each replacement hits one place; notes and
  // avatar are null to exercise optional fields.
  std::string image =
      R"({"id":1,"score":7,"style":"alternate","width":600,"height":900,"nsfw":false,)"
      R"("humor":false,"notes":null,"mime":"image/png","language":"en",)"
      R"("url":"http://img/1.png","thumb":"http://img/t1.png","lock":false,"epilepsy":false,)"
      R"("upvotes":3,"downvotes":0,"author":{"name":"ann","steam64":"7656","avatar":null}})";
  // An empty replace_from returns the image unchanged; a substring that is not found fails the
  // test instead of quietly decoding the unaltered image.
  if (!replace_from.empty()) {
    const auto at = image.find(replace_from);
    EXPECT_NE(at, std::string::npos) << replace_from;
    // Only the first occurrence is replaced, so each replace_from must be unique within the
    // record.
    if (at != std::string::npos) image.replace(at, replace_from.size(), replace_to);
  }
  return image;
}

// Wraps one image in an envelope with success true and a one-element data array.
std::string listing(const std::string& image) { return R"({"success":true,"data":[)" + image + "]}"; }

// The three decoders return different types, so each branch turns its own result into either
// "decoded" or the error text.
std::string decode_error(std::string_view body, char which) {
  switch (which) {
    case 'i': {
      auto decoded = decode_images_response(body);
      return decoded ? "decoded" : decoded.error().text();
    }
    case 'p': {
      // Two games are asked for, so a per-game listing may hold at most two inner envelopes.
      auto decoded = decode_per_game_response(body, 2);
      return decoded ? "decoded" : decoded.error().text();
    }
    default: {
      auto decoded = decode_search_response(body);
      return decoded ? "decoded" : decoded.error().text();
    }
  }
}

// Each case pins the exact text, so a change to a message or to position tracking fails under the
// case's name.
TEST(ResponseDecoding, EveryFailureHasItsMessageAndPosition) {
  struct Case {
    std::string name;
    std::string body;
    char payload;  // i: images, p: two games, s: search
    std::string expected;
  };
  // A valid search hit, used only by the last case to show trailing whitespace after the value is
  // accepted.
  const std::string hit = R"({"name":"Quest","verified":true,"id":5,"types":["steam"]})";
  // Integers past 64 bits are read as floating point and then refused as a type mismatch. Arrays
  // stand for structs by position and must carry every field: four for the envelope, three for
  // Author, five for a search hit. Nesting stops at depth 128, as 200 open brackets show.
  const Case cases[] = {
      {"image without author", listing(record_image_json(R"(,"author":{"name":"ann","steam64":"7656","avatar":null})", "")),
       'i', "missing field `author` at line 1 column 271"},
      {"url given twice", listing(record_image_json(R"("url":"http://img/1.png",)", R"("url":"a","url":"b",)")),
       'i', "duplicate field `url` at line 1 column 177"},
      {"id beyond u32", listing(record_image_json(R"("id":1,)", R"("id":4294967296,)")), 'i',
       "invalid value: integer `4294967296`, expected u32 at line 1 column 40"},
      {"negative score", listing(record_image_json(R"("score":7)", R"("score":-1)")), 'i',
       "invalid value: integer `-1`, expected u32 at line 1 column 42"},
      {"fractional score", listing(record_image_json(R"("score":7)", R"("score":1.5)")), 'i',
       "invalid type: floating point `1.5`, expected u32 at line 1 column 43"},
      {"integer beyond 64 bits", listing(record_image_json(R"("width":600)", R"("width":18446744073709551616)")),
       'i', "invalid type: floating point `1.8446744073709552e+19`, expected u32 at line 1 column 90"},
      {"gif", listing(record_image_json("image/png", "image/gif")), 'i',
       "data did not match any variant of untagged enum MimeTypes at line 1 column 145"},
      {"mime in capitals", listing(record_image_json("image/png", "IMAGE/PNG")), 'i',
       "data did not match any variant of untagged enum MimeTypes at line 1 column 145"},
      {"mime as a number", listing(record_image_json(R"("image/png")", "5")), 'i',
       "data did not match any variant of untagged enum MimeTypes at line 1 column 135"},
      {"mime null", listing(record_image_json(R"("image/png")", "null")), 'i',
       "data did not match any variant of untagged enum MimeTypes at line 1 column 138"},
      {"unknown style", listing(record_image_json("alternate", "bold")), 'i',
       "data did not match any variant of untagged enum StyleType at line 1 column 56"},
      {"success as text", R"({"success":"yes"})", 'i',
       "invalid type: string \"yes\", expected a boolean at line 1 column 16"},
      {"nsfw as number", listing(record_image_json(R"("nsfw":false)", R"("nsfw":0)")), 'i',
       "invalid type: integer `0`, expected a boolean at line 1 column 95"},
      {"language as number", listing(record_image_json(R"("language":"en")", R"("language":1)")), 'i',
       "invalid type: integer `1`, expected a string at line 1 column 158"},
      {"data as object", R"({"success":true,"data":{}})", 'i',
       "invalid type: map, expected a sequence at line 1 column 25"},
      {"error text as number", R"({"success":false,"errors":["a",1]})", 'i',
       "invalid type: integer `1`, expected a string at line 1 column 32"},
      {"status beyond u32", R"({"status":4294967296})", 'i',
       "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
      {"envelope too short", "[true]", 'i',
       "invalid length 1, expected struct Response with 4 elements at line 1 column 6"},
      {"envelope too long", "[true,[],200,null,5]", 'i', "trailing characters at line 1 column 19"},
      {"author too short", listing(record_image_json(R"({"name":"ann","steam64":"7656","avatar":null})", R"(["ann","7656"])")),
       'i', "invalid length 2, expected struct Author with 3 elements at line 1 column 294"},
      {"image as text", R"({"success":true,"data":["x"]})", 'i',
       "invalid type: string \"x\", expected struct Image at line 1 column 27"},
      {"envelope as number", "5", 'i', "invalid type: integer `5`, expected struct Response at line 1 column 1"},
      {"text after the value", "{} x", 'i', "trailing characters at line 1 column 4"},
      {"empty body", "", 'i', "EOF while parsing a value at line 1 column 0"},
      {"HTML page", "<html><body>Bad gateway</body></html>", 'i', "expected value at line 1 column 1"},
      {"missing comma", "{\n\"success\":true\n\"data\":[]}", 'i', "expected `,` or `}` at line 3 column 6"},
      {"trailing comma", R"({"success":true,})", 'i', "trailing comma at line 1 column 17"},
      {"nested too deep", std::string(200, '['), 'i', "recursion limit exceeded at line 1 column 128"},
      {"one bad inner envelope", R"({"success":true,"data":[{"success":true},{"success":1}]})", 'p',
       "invalid type: integer `1`, expected a boolean at line 1 column 53"},
      {"more games than asked for", R"({"success":true,"data":[{},{},{"success":1}]})", 'p',
       "invalid length 3, expected at most 2 elements at line 1 column 44"},
      {"release date negative", R"({"success":true,"data":[{"name":"Q","release_date":-1,"verified":true,"id":5,"types":[]}]})",
       's', "invalid value: integer `-1`, expected usize at line 1 column 53"},
      {"game id beyond 64 bits", R"({"success":true,"data":[{"name":"Q","verified":true,"id":18446744073709551616,"types":[]}]})",
       's', "invalid type: floating point `1.8446744073709552e+19`, expected usize at line 1 column 77"},
      {"hit without types", R"({"success":true,"data":[{"name":"Q","verified":true,"id":5}]})", 's',
       "missing field `types` at line 1 column 59"},
      {"hit without id", R"({"success":true,"data":[{"name":"Q","verified":true,"types":[]}]})", 's',
       "missing field `id` at line 1 column 63"},
      {"search hit array too short", R"({"success":true,"data":[["Q",null,true,5]]})", 's',
       "invalid length 4, expected struct SearchResult with 5 elements at line 1 column 41"},
      {"good search", R"({"success":true,"data":[)" + hit + "]} \t\r\n", 's', "decoded"},
  };
  // The case name is streamed into the failure message so the failing row can be found.
  for (const Case& c : cases) {
    EXPECT_EQ(decode_error(c.body, c.payload), c.expected) << c.name;
  }
}

// Decoding the unaltered image checks that each field lands in place and that null notes and
// avatar stay empty.
TEST(ResponseDecoding, ImageFieldsAndUntaggedValues) {
  auto decoded = decode_images_response(listing(record_image_json()));
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_TRUE(decoded->data && decoded->data->size() == 1);
  const Image& image = decoded->data->front();
  EXPECT_EQ(image.id, 1u);
  EXPECT_EQ(image.score, 7u);
  EXPECT_EQ(image.url, "http://img/1.png");
  EXPECT_EQ(image.thumb, "http://img/t1.png");
  EXPECT_EQ(image.author.name, "ann");
  EXPECT_FALSE(image.notes);
  EXPECT_FALSE(image.author.avatar);
  EXPECT_EQ(image.mime, MimeTypes(MimeType::Png));

  struct Case {
    std::string from, to;
    StyleType style;
    MimeTypes mime;
  };
  // Style and mime are untagged: a plain string, or a one-key object whose value is null. "white"
  // maps to LogoStyle, "white_logo" and "no_logo" to GridStyle, and the icon mime to MimeTypeIcon.
  const Case cases[] = {
      {R"("style":"alternate")", R"("style":"white")", LogoStyle::White, MimeType::Png},
      {R"("style":"alternate")", R"("style":"white_logo")", GridStyle::WhiteLogo, MimeType::Png},
      {R"("style":"alternate")", R"("style":{"no_logo":null})", GridStyle::NoLogo, MimeType::Png},
      {R"("mime":"image/png")", R"("mime":"image/jpeg")", GridStyle::Alternate, MimeType::Jpeg},
      {R"("mime":"image/png")", R"("mime":"image/webp")", GridStyle::Alternate, MimeType::Webp},
      {R"("mime":"image/png")", R"("mime":"image/vnd.microsoft.icon")", GridStyle::Alternate,
       MimeTypeIcon::Ico},
      {R"("mime":"image/png")", R"("mime":{"image/png":null})", GridStyle::Alternate, MimeType::Png},
      // Members that no field names are skipped, nested values included.
      {R"("notes":null,)", R"("notes":null,"extra":{"a":[1,{"b":null}]},"tags":[],)",
       GridStyle::Alternate, MimeType::Png},
  };
  for (const Case& c : cases) {
    auto one = decode_images_response(listing(record_image_json(c.from, c.to)));
    ASSERT_TRUE(one) << c.to << ": " << one.error().text();
    EXPECT_EQ(one->data->front().style, c.style) << c.to;
    EXPECT_EQ(one->data->front().mime, c.mime) << c.to;
  }
  // An object form whose value is not null is refused.
  auto object_with_value = decode_images_response(
      listing(record_image_json(R"("mime":"image/png")", R"("mime":{"image/png":1})")));
  EXPECT_FALSE(object_with_value);
  // notes may be left out as well as set to null.
  auto without_notes = decode_images_response(listing(record_image_json(R"("notes":null,)", "")));
  ASSERT_TRUE(without_notes);
  EXPECT_FALSE(without_notes->data->front().notes);
}

// The envelope is either an object whose members may all be absent, or an array of success, data,
// status and errors in that order.
TEST(ResponseDecoding, EnvelopeShapes) {
  auto empty = decode_images_response("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, ImagesResponse{});

  auto as_array = decode_images_response("[true, [], 200, null]");
  ASSERT_TRUE(as_array);
  EXPECT_EQ(as_array->success, true);
  EXPECT_EQ(as_array->data, std::vector<Image>{});
  EXPECT_EQ(as_array->status, 200u);
  EXPECT_FALSE(as_array->errors);

  // A null success reads as not successful while the errors still decode.
  auto null_success = decode_images_response(R"({"success":null,"errors":["x"]})");
  ASSERT_TRUE(null_success);
  EXPECT_FALSE(null_success->success);
  EXPECT_EQ(null_success->errors, std::vector<std::string>{"x"});

  // Success without data decodes here; it is the client, not the decoder, that turns this case
  // into an error.
  auto without_data = decode_search_response(R"({"success":true})");
  ASSERT_TRUE(without_data);
  EXPECT_FALSE(without_data->data);

  // Hits mix the object and array forms; the array order is name, release_date, verified, id,
  // types, and an id as large as the largest u64 is accepted.
  auto hits = decode_search_response(
      R"({"success":true,"data":[{"name":"Quest","release_date":null,"verified":true,"id":18446744073709551615,"types":["steam","gog"]},["Two",1600000000,false,9,[]]]})");
  ASSERT_TRUE(hits) << hits.error().text();
  ASSERT_EQ(hits->data->size(), 2u);
  EXPECT_EQ((*hits->data)[0],
            (SearchResult{"Quest", std::nullopt, true, 18446744073709551615ull, {"steam", "gog"}}));
  EXPECT_EQ((*hits->data)[1], (SearchResult{"Two", 1600000000ull, false, 9, {}}));
}

}  // namespace
}  // namespace kelpo
