// The page's files: the manifest read, the encoding chosen for each
// browser, and the validators that let a revisit fetch nothing.
#include "web/static_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/harness/temporary_directory.h"

namespace {

using kb::web::Encoding;
using kb::web::ReplyStatus;

TEST(AcceptEncoding, WeighsEachCodingAsHttpSays) {
  struct Case {
    const char* header;
    const char* coding;
    double weight;
  };
  const Case cases[] = {
      {"gzip, deflate, br, zstd", "br", 1},
      {"gzip, deflate, br, zstd", "gzip", 1},
      {"", "gzip", 0},
      {"deflate", "gzip", 0},
      {"GZIP", "gzip", 1},
      {"gzip;q=0", "gzip", 0},
      {"gzip; q=0.000", "gzip", 0},
      {"br;q=0.5, gzip;q=0.8", "br", 0.5},
      {"*", "br", 1},
      {"*;q=0, gzip", "br", 0},
      {"*;q=0, gzip", "gzip", 1},
      {"br;q=0, *", "br", 0},
      // A weight that cannot be read is as if it were not there.
      {"gzip;q=high", "gzip", 1},
      {"gzip;q=2", "gzip", 1},
      // One coding's name inside another's is not that coding.
      {"x-gzip", "gzip", 0},
  };
  for (const Case& each : cases) {
    EXPECT_DOUBLE_EQ(kb::web::acceptWeight(each.header, each.coding), each.weight)
        << '"' << each.header << "\" for " << each.coding;
  }
}

TEST(IfNoneMatch, NamesTheTagOrAny) {
  struct Case {
    const char* header;
    bool holds;
  };
  const Case cases[] = {
      {"\"abc\"", true},   {"W/\"abc\"", true}, {"\"x\", \"abc\"", true}, {"*", true},
      {"\"abcd\"", false}, {"\"ab\"", false},   {"abc", false},           {",", false},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(kb::web::noneMatchHolds(each.header, "\"abc\""), each.holds) << each.header;
  }
}

kb::web::StaticFiles sample() {
  kb::web::StaticFile page{"/", "text/html", "no-cache", {}};
  page.representations = {{Encoding::identity, std::string(1000, 'a'), "\"1\""},
                          {Encoding::gzip, std::string(80, 'g'), "\"1-gzip\""},
                          {Encoding::brotli, std::string(60, 'b'), "\"1-br\""}};
  kb::web::StaticFile icon{"/icon", "image/png", "max-age=60", {{Encoding::identity, "png", "\"2\""}}};
  return kb::web::StaticFiles({page, icon});
}

TEST(StaticFiles, AnswerInTheBestEncodingTheBrowserTakes) {
  const kb::web::StaticFiles files = sample();
  struct Case {
    const char* acceptEncoding;
    Encoding sent;
  };
  const Case cases[] = {
      {"gzip, deflate, br", Encoding::brotli},  {"gzip", Encoding::gzip},
      {"br;q=0, gzip", Encoding::gzip},         {"gzip;q=1, br;q=0.5", Encoding::gzip},
      {"gzip;q=0, br;q=0", Encoding::identity}, {"", Encoding::identity},
      {"identity", Encoding::identity},
  };
  for (const Case& each : cases) {
    const kb::web::Reply reply = files.answer("/", each.acceptEncoding, "");
    ASSERT_EQ(reply.status, ReplyStatus::ok) << each.acceptEncoding;
    EXPECT_EQ(reply.representation->encoding, each.sent) << each.acceptEncoding;
    EXPECT_TRUE(reply.varies);
  }
  const kb::web::Reply icon = files.answer("/icon", "gzip, br", "");
  EXPECT_EQ(icon.representation->encoding, Encoding::identity);
  EXPECT_FALSE(icon.varies) << "a file with one encoding does not vary by the header";
}

TEST(StaticFiles, AnswerNotModifiedOnlyForTheRepresentationHeld) {
  const kb::web::StaticFiles files = sample();
  EXPECT_EQ(files.answer("/", "gzip, br", "\"1-br\"").status, ReplyStatus::notModified);
  EXPECT_EQ(files.answer("/", "gzip", "\"1-gzip\"").status, ReplyStatus::notModified);
  // A browser that held the brotli copy and now takes only gzip gets it whole.
  EXPECT_EQ(files.answer("/", "gzip", "\"1-br\"").status, ReplyStatus::ok);
  EXPECT_EQ(files.answer("/", "", "\"0\"").status, ReplyStatus::ok);
}

TEST(StaticFiles, KnowOnlyTheirOwnTargetsExactly) {
  const kb::web::StaticFiles files = sample();
  for (const char* target : {"/index.html", "/icon?x=1", "/icon/", "//", "", "/ICON"}) {
    EXPECT_EQ(files.answer(target, "", "").status, ReplyStatus::notFound) << target;
  }
}

class StaticFilesFromTheBuild : public kb::testing::InTemporaryDirectory {
 protected:
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(directory() / name, std::ios::binary) << text;
  }
};

TEST_F(StaticFilesFromTheBuild, ReadTheManifestAndEachEncoding) {
  write("page.js", "let page;");
  write("page.js.gz", "GZ");
  write("page.js.br", "BR");
  write("index.html", "<html>");
  write("manifest.tsv",
        "/\tindex.html\ttext/html\tno-cache\tidentity\n"
        "/0123/page.js\tpage.js\ttext/javascript\tmax-age=31536000, immutable\tgzip,br\n");
  const kb::web::StaticFiles files = kb::web::StaticFiles::load(directory());
  ASSERT_EQ(files.files().size(), 2u);
  const kb::web::Reply script = files.answer("/0123/page.js", "br", "");
  ASSERT_EQ(script.status, ReplyStatus::ok);
  EXPECT_EQ(script.file->contentType, "text/javascript");
  EXPECT_EQ(script.file->cacheControl, "max-age=31536000, immutable");
  EXPECT_EQ(script.representation->body, "BR");
  EXPECT_EQ(files.answer("/0123/page.js", "gzip", "").representation->body, "GZ");
  EXPECT_EQ(files.answer("/0123/page.js", "", "").representation->body, "let page;");
  // Each encoding has a tag of its own, and the tags follow the bytes.
  const std::string identityTag = files.answer("/0123/page.js", "", "").representation->etag;
  EXPECT_NE(identityTag, script.representation->etag);
  EXPECT_NE(identityTag, files.answer("/", "", "").representation->etag);
  EXPECT_EQ(identityTag.front(), '"');
  EXPECT_EQ(identityTag.back(), '"');
}

TEST_F(StaticFilesFromTheBuild, RefuseAManifestThatIsWrong) {
  write("index.html", "<html>");
  struct Case {
    const char* manifest;
    const char* named;
  };
  const Case cases[] = {
      {"/\tindex.html\ttext/html\tno-cache\n", "4 fields, not 5"},
      {"index\tindex.html\ttext/html\tno-cache\tidentity\n", "does not start with /"},
      {"/\t../index.html\ttext/html\tno-cache\tidentity\n", "not a plain name"},
      {"/\t.hidden\ttext/html\tno-cache\tidentity\n", "not a plain name"},
      {"/\tmissing.html\ttext/html\tno-cache\tidentity\n", "missing.html is missing"},
      {"/\tindex.html\ttext/html\tno-cache\tgzip\n", "index.html.gz is missing"},
      {"/\tindex.html\ttext/html\tno-cache\tzstd\n", "unknown encoding zstd"},
      {"\n", "lists no files"},
  };
  for (const Case& each : cases) {
    write("manifest.tsv", each.manifest);
    try {
      kb::web::StaticFiles::load(directory());
      ADD_FAILURE() << "took " << each.manifest;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(each.named), std::string::npos) << error.what();
    }
  }
  std::filesystem::remove(directory() / "manifest.tsv");
  EXPECT_THROW(kb::web::StaticFiles::load(directory()), std::runtime_error);
}

}  // namespace
