/*
 * Splits a row range into chunks and runs them on the calling thread plus a pool of detached
 * worker threads that share one queue and grow on demand. RunMultiCore builds the chunks, submits
 * all but the first to the pool, runs the first itself, then helps drain the queue until a latch
 * shows every submitted chunk is done. Workers adopt the caller's floating-point environment for
 * each chunk and report failures through the process's Status and ErrorMessage, which the caller
 * turns into exceptions after the wait. runningWorkers counts chunks out on the pool, so runs
 * started meanwhile pick fewer threads.
 */
#include "render/MultiCore.h"

#include "foundation/Exception.h"

#include <algorithm>
#include <cfenv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillary {

class TMultiCoreProcessThread {
public:
    explicit TMultiCoreProcessThread(int index) : Index(index) {}
    const int Index;
};

namespace {

constexpr int kMaxThreads = 16;

// Threads that live as long as the program and take chunks from one queue.
class ThreadPool {
public:
    using Task = std::function<void(TMultiCoreProcessThread*)>;

    static ThreadPool& Instance()
    {
        // Never destroyed: worker threads may outlive static destruction order.
        static ThreadPool* pool = new ThreadPool;
        return *pool;
    }

    void Submit(Task task)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
            // A worker is started only when queued tasks outnumber idle workers, and the pool
            // stops at kMaxThreads - 1 so that, with the caller, at most 16 threads work; the new
            // worker counts as idle until it takes a task.
            if (static_cast<int>(queue_.size()) > idle_ && static_cast<int>(workers_.size()) < kMaxThreads - 1) {
                const int index = static_cast<int>(workers_.size());
                workers_.push_back(std::make_unique<TMultiCoreProcessThread>(index));
                std::thread(&ThreadPool::Work, this, workers_.back().get()).detach();
                ++idle_;
            }
        }
        wake_.notify_one();
    }

    // Runs one queued task on the calling thread; false when the queue is empty.
    bool RunOne()
    {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return false;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Tasks run on the calling thread get no thread object.
        task(nullptr);
        return true;
    }

private:
    void Work(TMultiCoreProcessThread* self)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            Task task = std::move(queue_.front());
            queue_.pop_front();
            // While running a task the worker is not idle, so Submit sees how many workers are
            // free.
            --idle_;
            lock.unlock();
            task(self);
            lock.lock();
            ++idle_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::vector<std::unique_ptr<TMultiCoreProcessThread>> workers_;
    int idle_ = 0;
};

std::atomic<int> runningWorkers{0};

// Counts the chunks of one run still out on workers.
struct Latch {
    std::mutex mutex;
    std::condition_variable done;
    int pending = 0;
};

}  // namespace

int ProcessorCount()
{
    // hardware_concurrency may report 0, so the count is at least 1.
    static const int count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

void RunMultiCore(TMultiCoreProcess& process, int32_t first, int32_t last, int threads, int32_t minChunk)
{
    if (last < first)
        return;
    // Example: 8 processors with 3 chunks already out on workers give 5 threads.
    if (threads <= 0)
        threads = ProcessorCount() < 2 ? 1 : std::clamp(ProcessorCount() - runningWorkers.load(), 1, kMaxThreads);
    threads = std::min(threads, kMaxThreads);
    const int64_t rows = int64_t{last} - first + 1;
    // Example: rows 0 to 1009 with 4 threads and minChunk 64 give size 252 and count 4; with only
    // 100 rows, size becomes 64 and count 1.
    const int64_t size = std::max<int64_t>(std::max(minChunk, 1), rows / threads);
    const int64_t count = std::max<int64_t>(1, rows / size);
    std::vector<TThreadData> chunks(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        chunks[static_cast<size_t>(i)] = {static_cast<int32_t>(first + i * size),
                                          static_cast<int32_t>(first + (i + 1) * size - 1), static_cast<int32_t>(i)};
    // rows / size rounds down, so the last chunk takes the rest: in the example above chunk 3 runs
    // 756 to 1009.
    chunks.back().Last = last;

    process.Status = TMultiCoreProcess::kRunning;
    // With one processor or one chunk everything runs inline and exceptions pass straight through.
    if (ProcessorCount() < 2 || count == 1) {
        for (const TThreadData& chunk : chunks)
            process.ProcessChunk(nullptr, chunk);
        return;
    }

    std::fenv_t environment;
    std::fegetenv(&environment);
    Latch latch;
    latch.pending = static_cast<int>(count - 1);
    for (size_t i = 1; i < chunks.size(); ++i) {
        ++runningWorkers;
        // process, environment and latch are captured by reference, which holds because this
        // function does not return before latch.pending reaches 0.
        ThreadPool::Instance().Submit([&, chunk = chunks[i]](TMultiCoreProcessThread* thread) {
            std::fenv_t own;
            std::fegetenv(&own);
            std::fesetenv(&environment);
            try {
                process.ProcessChunk(thread, chunk);
            } catch (const EAbort&) {
                // An abort is recorded only while still running, so an earlier failure is not
                // overwritten.
                int32_t expected = TMultiCoreProcess::kRunning;
                process.Status.compare_exchange_strong(expected, TMultiCoreProcess::kAborted);
            } catch (const std::exception& e) {
                // Only the worker that first sets kFailed writes ErrorMessage.
                if (process.Status.exchange(TMultiCoreProcess::kFailed) != TMultiCoreProcess::kFailed)
                    process.ErrorMessage = e.what();
            }
            std::fesetenv(&own);
            --runningWorkers;
            // pending is decreased last, after the chunk and the restored environment, so the
            // waiter never returns while a chunk is still working.
            std::lock_guard lock(latch.mutex);
            if (--latch.pending == 0)
                latch.done.notify_all();
        });
    }

    std::exception_ptr own;
    try {
        process.ProcessChunk(nullptr, chunks[0]);
    } catch (...) {
        own = std::current_exception();
        // The caller's exception is held, not rethrown, until the wait ends, since workers still
        // use this frame.
        process.Status = TMultiCoreProcess::kFailed;
    }
    // Help with queued chunks while waiting, so that nested runs cannot starve.
    for (;;) {
        {
            std::unique_lock lock(latch.mutex);
            if (latch.pending == 0)
                break;
        }
        // RunOne may also run chunks of other runs; when the queue is empty only this run's
        // outstanding chunks remain, so the caller just waits.
        if (!ThreadPool::Instance().RunOne()) {
            std::unique_lock lock(latch.mutex);
            latch.done.wait(lock, [&] { return latch.pending == 0; });
            break;
        }
    }
    // The caller's own exception takes precedence over any worker failure.
    if (own)
        std::rethrow_exception(own);
    if (process.Status == TMultiCoreProcess::kFailed)
        throw Exception(process.ErrorMessage);
    if (process.Status == TMultiCoreProcess::kAborted)
        throw EAbort();
}

}  // namespace quillary
