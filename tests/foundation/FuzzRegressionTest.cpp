// Inputs on which the tree fuzz drivers once failed (see fuzz/).
#include "fuzz/FileTreeLoading.h"
#include "fuzz/RegressionInputs.h"
#include "fuzz/TreeOperations.h"

TEST(FoundationFuzzRegression, RecordedInputsRunClean) {
    RunRegressionInputs(OMBRIX_TEST_DATA_DIR,
                        {{"tree", FuzzTreeOperations}, {"file-tree", FuzzFileTreeLoading}});
}
