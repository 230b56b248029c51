#pragma once

// Work split by rows over the calling thread and a small pool of worker threads.

#include <atomic>
#include <cstdint>
#include <string>

namespace quillary {

// One chunk of rows, First to Last inclusive, numbered from 0.
struct TThreadData {
    int32_t First = 0;
    int32_t Last = 0;
    int32_t Index = 0;
};

// A pool thread; chunks run on the calling thread get none.
class TMultiCoreProcessThread;

class TMultiCoreProcess {
public:
    static constexpr int32_t kRunning = 0;
    static constexpr int32_t kFailed = 1;
    static constexpr int32_t kAborted = 2;

    virtual ~TMultiCoreProcess() = default;
    // Does the work for rows Chunk.First to Chunk.Last. Chunks of one run touch
    // disjoint rows of their output.
    virtual void ProcessChunk(TMultiCoreProcessThread* thread, const TThreadData& chunk) = 0;

    std::atomic<int32_t> Status{kRunning};
    // The message of the first failure of a worker.
    std::string ErrorMessage;
};

// Processors of the machine, asked once.
int ProcessorCount();

// Runs Process over rows First to Last. Threads 0 picks the processor count minus the
// workers busy already, within 1 to 16. Chunks are at least MinChunk rows; the calling
// thread runs the first itself and returns when all are done. A worker's failure comes
// back as an Exception with its message, a worker's EAbort as EAbort; the calling
// thread's own failure passes on unchanged.
void RunMultiCore(TMultiCoreProcess& process, int32_t first, int32_t last, int threads = 0,
                  int32_t minChunk = 64);

}  // namespace quillary
