#pragma once
#include "model/Message.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

// The main of a benchmark executable that runs Qt code: curl set up, an
// application object of type App (QCoreApplication, or QApplication for the
// window benchmarks), messages printed to stderr, then the benchmarks named on
// the command line. endRun runs after the last benchmark while the application
// still exists, to end what the benchmarks set up (a simulator, a window).
//
//   int main(int argc, char** argv) {
//       return RunBenchmarks<QCoreApplication>(argc, argv, [] { delete setup; });
//   }
template <class App, class EndRun> int RunBenchmarks(int argc, char** argv, EndRun endRun) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    App app(argc, argv);
    SetMessageHandler(PrintMessageToStderr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    endRun();
    curl_global_cleanup();
    return 0;
}
