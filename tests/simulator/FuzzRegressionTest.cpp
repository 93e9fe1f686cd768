// Inputs on which the simulator's fuzz drivers once failed (see fuzz/).
#include "fuzz/ApiCall.h"
#include "fuzz/Execute.h"
#include "fuzz/RegressionInputs.h"

TEST(SimulatorFuzzRegression, RecordedInputsRunClean) {
    RunRegressionInputs(OMBRIX_TEST_DATA_DIR,
                        {{"execute", FuzzExecuteStatements}, {"api-call", FuzzApiCall}});
}
