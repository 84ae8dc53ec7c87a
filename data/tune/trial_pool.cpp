/*
 * Runs trials on a team of worker threads and hands their results to the calling thread through a
 * queue. Workers take tasks from a shared order sorted by cost and push what they get; the calling
 * thread waits, pops and calls `done`. One mutex guards the queue, the next position, the count of
 * running workers and the stop flag.
 */
#include "data/tune/trial_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

namespace data::tune {

void run_pool(const std::vector<PoolTask>& tasks, std::size_t threads, const network::KernelRegistry& kernels,
              const std::function<bool(TrialResult)>& done) {
  std::vector<std::size_t> order(tasks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Costs 2, 5, 2 give the order 1, 0, 2: the stable sort keeps equal costs in the order given.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return tasks[a].cost > tasks[b].cost; });

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<TrialResult> results;
  std::size_t next = 0;
  std::size_t running = 0;
  bool stopping = false;

  auto run = [&](std::size_t task) {
    TrialResult result = run_trial(tasks[task].run, kernels);
    result.trial = tasks[task].trial;
    return result;
  };
  auto work = [&] {
    for (;;) {
      std::size_t task = 0;
      {
        std::lock_guard lock(mutex);
        if (stopping || next == order.size()) break;
        task = order[next++];
      }
      TrialResult result = run(task);
      std::lock_guard lock(mutex);
      results.push_back(std::move(result));
      ready.notify_one();
    }
    std::lock_guard lock(mutex);
    --running;
    ready.notify_one();
  };

  const std::size_t team = std::max<std::size_t>(1, std::min(threads, tasks.size()));
  std::vector<std::thread> workers;
  workers.reserve(team);
  // Held while the threads start, so that no worker can lower `running` before it is set below.
  std::unique_lock lock(mutex);
  // As many as the system gives: the results are the same.
  try {
    while (workers.size() < team) workers.emplace_back(work);
  } catch (const std::system_error&) {
  }
  running = workers.size();
  if (workers.empty()) {
    // Not one: the trials run here, one after another.
    lock.unlock();
    for (std::size_t task : order)
      if (!done(run(task))) break;
    return;
  }
  for (;;) {
    // A worker pushes its last result before it lowers `running`, so an empty queue with none
    // running means that nothing more can come.
    ready.wait(lock, [&] { return !results.empty() || running == 0; });
    if (results.empty()) break;
    TrialResult result = std::move(results.front());
    results.pop_front();
    // Released so that workers can push results and take tasks while `done` runs.
    lock.unlock();
    const bool go_on = done(std::move(result));
    lock.lock();
    if (!go_on) stopping = true;
  }
  lock.unlock();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace data::tune
