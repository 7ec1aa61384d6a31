// Replays every fuzz harness's seed corpus and committed regression inputs
// in the normal test run, so a fault once found stays fixed. (The picture
// harness's inputs are replayed by the picture loader's tests.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_run.h"
#include "targets/config.h"
#include "targets/events.h"
#include "targets/icon.h"
#include "targets/image_file.h"
#include "targets/listing.h"
#include "targets/picture.h"
#include "targets/script.h"

namespace {

namespace fs = std::filesystem;

using Target = int (*)(const uint8_t*, size_t);

// The name serves twice: as the directory under fuzz/corpus and fuzz/regressions, and as the
// suffix of the test's name. It must therefore match the directory and keep to letters, digits and
// underscores.
struct Harness {
  const char* name;
  Target target;
};

const Harness kHarnesses[] = {
    {"config", fuzz_targets::FuzzConfig},
    {"events", fuzz_targets::FuzzEvents},
    {"icon", fuzz_targets::FuzzIcon},
    {"image_file", fuzz_targets::FuzzImageFile},
    {"listing", fuzz_targets::FuzzListing},
    {"picture", fuzz_targets::FuzzPicture},
    {"script", fuzz_targets::FuzzScript},
};

class Replay : public ::testing::TestWithParam<Harness> {};

TEST_P(Replay, CorpusAndRegressions) {
  const Harness& h = GetParam();
  int inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    fs::path dir = fs::path(TRESKO_SOURCE_DIR) / "fuzz" / kind / h.name;
    // Iterating over a directory that does not exist would throw. A harness may lack one of the
    // two kinds, but the count at the end demands at least one input from both together.
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      std::string bytes = testing_support::ReadFile(entry.path());
      // The result is ignored: an input passes when the target returns without crashing, throwing
      // or failing a check. The bytes stay owned by the local string, which outlives the call.
      h.target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no seed inputs for " << h.name;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(kHarnesses),
                         [](const ::testing::TestParamInfo<Harness>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace
