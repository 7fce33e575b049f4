#include "ClientHistory.h"

#include <algorithm>
#include <limits>

namespace cadastro {
namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

}  // namespace

std::vector<ClientStory> ReadClientStories(const EngineTable& table) {
  const size_t rows = table.RowCount();
  std::vector<ClientStory> stories;
  std::vector<size_t> storyOf(rows, kNone);  // stored row -> its client's story
  std::vector<ds_row> firstRow;              // each story's earliest row

  // A row that the log meets without having seen it inserted was stored
  // before the log began.
  const auto storyFor = [&](ds_row row) {
    if (storyOf[row] == kNone) {
      storyOf[row] = stories.size();
      stories.push_back({{{ClientEvent::Kind::kStored, row, 0}}});
      firstRow.push_back(row);
    }
    return storyOf[row];
  };

  const size_t entries = table.LogCount();
  for (size_t i = 0; i < entries; ++i) {
    const ds_log_entry entry = table.LogEntry(i);
    if (entry.row >= rows || entry.replaced >= rows) continue;  // the engine checked these at loading
    switch (entry.kind) {
      case DS_LOG_INSERT:
        if (storyOf[entry.row] != kNone) break;
        storyOf[entry.row] = stories.size();
        stories.push_back({{{ClientEvent::Kind::kAdded, entry.row, i + 1}}});
        firstRow.push_back(entry.row);
        break;
      case DS_LOG_MODIFY: {
        const size_t story = storyFor(entry.replaced);
        storyOf[entry.row] = story;
        stories[story].events.push_back({ClientEvent::Kind::kChanged, entry.row, i + 1});
        break;
      }
      case DS_LOG_DELETE:
        stories[storyFor(entry.row)].events.push_back({ClientEvent::Kind::kDeleted, entry.row, i + 1});
        break;
    }
  }
  // Rows the log never names: clients stored before it, unchanged since.
  for (ds_row row = 0; row < rows; ++row) storyFor(row);

  std::vector<size_t> order(stories.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return firstRow[a] < firstRow[b]; });
  std::vector<ClientStory> sorted;
  sorted.reserve(stories.size());
  for (size_t i : order) sorted.push_back(std::move(stories[i]));
  return sorted;
}

}  // namespace cadastro
