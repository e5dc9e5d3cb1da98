#include "run/parallel_run.h"

#include "run/block_progress.h"
#include "run/text_output.h"
#include "search/block_filter.h"
#include "text/line_limit.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace sievix::filter {

namespace {

// The first terminator is looked for this far: a first line longer than that takes the run
// on one thread, which reads it once instead of once per chunk.
constexpr std::size_t kFirstLineLook = std::size_t{1} << 20;
// Read past a chunk's end at first to find the end of its last line; more, by a quarter of
// what is held each time, for a longer one.
constexpr std::size_t kLookAhead = std::size_t{4} << 10;

// One for each core, or fewer if asked: more would only hold more chunks in memory.
unsigned ThreadsFor(const LineReading& reading) {
  const unsigned cores = CoresAvailable();
  return reading.threads != 0 ? std::min(reading.threads, cores) : cores;
}

// One chunk: the file's bytes around it and what became of its lines.
struct Chunk {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  OutputPieces kept;
  RunCounts counts;
  std::uint64_t readUpTo = 0;    // the file offset up to which the input has been read
  std::int64_t tooLongLine = 0;  // counted from the chunk's first line; 0 when none
  std::exception_ptr failure;

  void Reserve(std::size_t size) {
    if (size <= capacity)
      return;
    bytes = std::make_unique_for_overwrite<char[]>(size);
    capacity = size;
  }
};

class ParallelRun {
 public:
  ParallelRun(const InputFile& input, ByteRange text, const ConditionSet& conditions,
              const CaseFolding& folding, const LineReading& reading, LineEnds lineEnds,
              const std::vector<char>& sample)
      : input_(input),
        start_(text.begin),
        conditions_(conditions),
        folding_(folding),
        reading_(reading),
        lineEnds_(lineEnds),
        rule_(lineEnds),
        sample_(sample),
        size_(std::max(text.end, text.begin)),
        chunkSize_(std::max<std::size_t>(reading.chunkSize, 2)),
        chunks_((size_ - start_ + chunkSize_ - 1) / chunkSize_),
        threads_(std::max(1u, ThreadsFor(reading))),
        slots_(2 * threads_ + 1) {
    workers_.reserve(threads_);
    // The system may refuse a thread (no memory for its stack): the run goes on with those it
    // started.
    try {
      for (unsigned i = 0; i < threads_; ++i)
        workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
  }

  ~ParallelRun() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    workersWait_.notify_all();
    for (std::thread& worker : workers_)
      worker.join();
  }

  ParallelRun(const ParallelRun&) = delete;
  ParallelRun& operator=(const ParallelRun&) = delete;

  std::uint64_t Chunks() const { return chunks_; }
  // Whether any thread could be started to filter the chunks.
  bool Started() const { return !workers_.empty(); }

  // Chunk index once a worker has finished it; the chunks are taken in order.
  Chunk Take(std::uint64_t index) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    takerWaits_.wait(lock, [&] { return slot.index == index && slot.ready; });
    Chunk chunk = std::move(slot.chunk);
    slot.ready = false;
    slot.index = UINT64_MAX;
    taken_ = index + 1;
    lock.unlock();
    workersWait_.notify_all();
    return chunk;
  }

  // A chunk's buffer, for a later chunk to read into; one that grew for a long line goes, so
  // that a few long lines do not keep their memory for the rest of the run.
  void GiveBack(Chunk chunk) {
    if (chunk.capacity > 2 * (chunkSize_ + kLookAhead))
      return;
    chunk.kept = OutputPieces();
    const std::lock_guard lock(mutex_);
    spare_.push_back(std::move(chunk));
  }

 private:
  struct Slot {
    std::uint64_t index = UINT64_MAX;
    bool ready = false;
    Chunk chunk;
  };

  void Work() {
    std::optional<BlockFilter> filter;
    std::exception_ptr noFilter;  // every chunk this worker takes reports it, in its turn
    try {
      filter.emplace(conditions_, folding_, lineEnds_, sample_.data(),
                     sample_.data() + sample_.size());
    } catch (...) {
      noFilter = std::current_exception();
    }
    for (;;) {
      std::uint64_t index;
      Chunk chunk;
      {
        std::unique_lock lock(mutex_);
        // No further ahead of the writing than there are slots.
        workersWait_.wait(
            lock, [&] { return stopping_ || next_ >= chunks_ || next_ < taken_ + slots_.size(); });
        if (stopping_ || next_ >= chunks_)
          return;
        index = next_++;
        if (!spare_.empty()) {
          chunk = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      chunk.counts = RunCounts();
      chunk.tooLongLine = 0;
      chunk.failure = noFilter;
      if (!chunk.failure) {
        try {
          Filter(index, chunk, *filter);
        } catch (...) {
          chunk.failure = std::current_exception();
        }
      }
      {
        const std::lock_guard lock(mutex_);
        Slot& slot = slots_[index % slots_.size()];
        slot.chunk = std::move(chunk);
        slot.index = index;
        slot.ready = true;
      }
      takerWaits_.notify_all();
    }
  }

  // Reads the chunk with the lines that start in it, whole, and filters them.
  void Filter(std::uint64_t index, Chunk& chunk, BlockFilter& filter) {
    const std::uint64_t chunkBegin = start_ + index * chunkSize_;
    const std::uint64_t plannedEnd = std::min(chunkBegin + chunkSize_, size_);
    // Two bytes before the chunk tell whether a line starts at its first byte.
    const std::uint64_t readFrom = chunkBegin == start_ ? start_ : chunkBegin - 2;
    const std::size_t wanted = static_cast<std::size_t>(plannedEnd - readFrom) + kLookAhead;
    chunk.Reserve(wanted);
    std::size_t held = input_.ReadAt(chunk.bytes.get(), wanted, readFrom);
    bool endOfFile = held < wanted;
    // The run takes the file as long as it was when the run began, or shorter if it has
    // shrunk since.
    const std::uint64_t chunkEnd = std::min(plannedEnd, readFrom + held);
    const bool lastChunk = chunkEnd == size_ || chunkEnd < plannedEnd;
    chunk.readUpTo = plannedEnd;
    if (chunkEnd <= chunkBegin)
      return;
    const auto at = [&](std::uint64_t offset) {
      return chunk.bytes.get() + static_cast<std::size_t>(offset - readFrom);
    };
    const std::optional<const char*> first =
        chunkBegin == start_ ? std::optional<const char*>(chunk.bytes.get())
                             : rule_.NextLineStart(ByteUnits(chunk.bytes.get(), at(chunkEnd)),
                                                   at(chunkBegin), lastChunk);
    // No line starts in the chunk (it lies inside a long one).
    if (!first || *first >= at(chunkEnd))
      return;
    const std::size_t firstLine = static_cast<std::size_t>(*first - chunk.bytes.get());
    // The chunk's last line runs on past its end, to the first line start after it.
    std::optional<const char*> last;
    for (;;) {
      last = lastChunk ? std::optional<const char*>(at(chunkEnd))
                       : rule_.NextLineStart(ByteUnits(chunk.bytes.get(), chunk.bytes.get() + held),
                                             at(chunkEnd), endOfFile);
      if (last)
        break;
      const char* lineStart = chunk.bytes.get() + firstLine;
      // In Unix text a CR as the last byte held may begin the CR LF that ends the line.
      const char* heldEnd = chunk.bytes.get() + held;
      if (lineEnds_ == LineEnds::Lf && heldEnd[-1] == '\r')
        --heldEnd;
      if (const std::int64_t tooLong =
              FirstLineLongerThan(lineStart, heldEnd, lineEnds_, reading_.maxLineLength)) {
        chunk.tooLongLine = tooLong;
        return;
      }
      const std::size_t more = std::max(held / 4, kLookAhead);
      std::unique_ptr<char[]> larger;
      try {
        larger = std::make_unique_for_overwrite<char[]>(held + more);
      } catch (const std::bad_alloc&) {
        throw NoMemoryForLine(input_.Path(), held);
      }
      std::memcpy(larger.get(), chunk.bytes.get(), held);
      chunk.bytes = std::move(larger);
      chunk.capacity = held + more;
      const std::size_t got = input_.ReadAt(chunk.bytes.get() + held, more, readFrom + held);
      held += got;
      endOfFile = got < more;
    }
    const char* begin = chunk.bytes.get() + firstLine;
    const char* end = *last;
    assert(begin < end && end <= chunk.bytes.get() + held);
    chunk.readUpTo =
        std::max(chunkEnd, readFrom + static_cast<std::uint64_t>(end - chunk.bytes.get()));
    if (const std::int64_t tooLong =
            FirstLineLongerThan(begin, end, lineEnds_, reading_.maxLineLength)) {
      chunk.tooLongLine = tooLong;
      return;
    }
    filter.Filter(begin, end, chunk.kept, chunk.counts);
  }

  const InputFile& input_;
  std::uint64_t start_;  // where the text begins: after a byte-order mark, or a part's first line
  const ConditionSet& conditions_;
  const CaseFolding& folding_;
  const LineReading& reading_;
  LineEnds lineEnds_;
  LineEndRule rule_;
  const std::vector<char>& sample_;
  std::uint64_t size_;  // where it ends: at the end of the file, or after a part's last line
  std::size_t chunkSize_;
  std::uint64_t chunks_;
  unsigned threads_;

  std::mutex mutex_;
  std::condition_variable workersWait_;
  std::condition_variable takerWaits_;
  std::vector<Slot> slots_;
  std::vector<Chunk> spare_;
  std::uint64_t next_ = 0;   // the next chunk for a worker to take
  std::uint64_t taken_ = 0;  // chunks taken by the writing so far
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

unsigned CoresAvailable() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
    return static_cast<unsigned>(CPU_COUNT(&cores));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<LineEnds> ParallelLineEnds(const InputFile& input, ByteRange text,
                                         const ConditionSet& conditions, const CaseFolding& folding,
                                         const LineReading& reading) {
  if (!input.ReadableAtAnyOffset() || reading.parallelFrom == 0 || text.end < text.begin ||
      text.end - text.begin < reading.parallelFrom || ThreadsFor(reading) < 2)
    return std::nullopt;
  if (reading.threads == 0 && !BlockFilter::TestsLineByLine(conditions, folding))
    return std::nullopt;
  if (reading.lineEnds != LineEnds::Auto)
    return reading.lineEnds;
  // No more than the text holds: a small file costs no megabyte.
  std::vector<char> start(
      static_cast<std::size_t>(std::min<std::uint64_t>(kFirstLineLook, text.end - text.begin)));
  const std::size_t got = input.ReadAt(start.data(), start.size(), text.begin);
  const ByteUnits head(start.data(), start.data() + got);
  return LineEndRule::Decide(head, head.Begin(), head.End());
}

std::optional<RunCounts> RunInParallel(const InputFile& input, ByteRange text, TextOutput& output,
                                       const ConditionSet& conditions, const CaseFolding& folding,
                                       RunProgress& progress, const LineReading& reading,
                                       LineEnds lineEnds) {
  std::vector<char> sample(kSampleSize);
  sample.resize(input.ReadAt(
      sample.data(), std::min<std::uint64_t>(sample.size(), text.end - text.begin), text.begin));
  ParallelRun run(input, text, conditions, folding, reading, lineEnds, sample);
  if (!run.Started())
    return std::nullopt;
  RunCounts counts;
  BlockProgress steps(progress, input.Path());
  std::uint64_t bytesShown = 0;
  for (std::uint64_t index = 0; index < run.Chunks(); ++index) {
    Chunk chunk = run.Take(index);
    steps.BeforeBlock();
    if (chunk.failure)
      std::rethrow_exception(chunk.failure);
    if (chunk.tooLongLine != 0)
      throw LineTooLong(input.Path(), counts.examined + chunk.tooLongLine, reading.maxLineLength);
    output.Write(chunk.kept);
    counts.kept += chunk.counts.kept;
    counts.removed += chunk.counts.removed;
    counts.examined += chunk.counts.examined;
    // A chunk inside a long line ends before the chunk that read the line did.
    bytesShown = std::max(bytesShown, chunk.readUpTo);
    progress.ShowBytesRead(bytesShown);
    steps.AfterBlock(counts);
    run.GiveBack(std::move(chunk));
  }
  return counts;
}

}  // namespace sievix::filter
