// Items that a source gives in an order of its own, handed on in time order
// with the source's order kept at equal times, while at most a budget of them
// is held at once.
//
// The source can give its items again, the same each time. When all of them
// fit in the budget they are held, sorted and handed on. When they do not,
// the times are counted into buckets and the items are taken a window of
// times at a time, each window holding no more than the budget; a single
// time with more items than the budget is handed on as the source gives it,
// which is already the order wanted. So memory is bounded whatever the
// source gives, and a source that fits costs one pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <sngdump/songtime/bar_grid.h>

namespace sngdump {

// The items of one time: for_each(f) calls f(const Item&) for each, in the
// source's order, as often as it is called; only() gives the item of a time
// that has one, for a shorter way with the commonest case.
template <typename Item>
class HeldItems {
 public:
  HeldItems(const Item* begin, const Item* end) : begin_(begin), end_(end) {}

  // The one item of its time, when it is the only one; else none.
  const Item* only() const { return end_ - begin_ == 1 ? begin_ : nullptr; }

  template <typename F>
  void for_each(F&& f) const {
    for (const Item* item = begin_; item != end_; ++item) f(*item);
  }

 private:
  const Item* begin_;
  const Item* end_;
};

template <typename Item, typename Source>
class SourcedItems {
 public:
  SourcedItems(const Source& source, Ticks time) : source_(source), time_(time) {}

  // Items are sourced at a time that has more than the budget.
  const Item* only() const { return nullptr; }

  template <typename F>
  void for_each(F&& f) const {
    source_([&](const Item& item) {
      if (item.time == time_) f(item);
    });
  }

 private:
  const Source& source_;
  Ticks time_;
};

// The room that items are held and sorted in, kept from call to call so
// that it is asked for once.
template <typename Item>
struct TimeOrderRoom {
  std::vector<Item> held;
  std::vector<Item> scratch;
  std::vector<std::size_t> runs;
};

// Hands on the items of source in time order: source(f) calls f(const
// Item&) for every item in the source's order, the same each time, Item
// having a member time; group(t, items) is called for each time t at which
// items lie, in rising order, items having for_each as above. At most budget
// items (at least 1) are held at once.
template <typename Item, typename Source, typename Group>
void in_time_order(const Source& source, Group&& group, TimeOrderRoom<Item>& room,
                   std::size_t budget);

namespace time_order_detail {

// Buckets of times counted at once when the items do not fit.
inline constexpr std::int64_t BUCKETS = 4096;

// Runs shorter than this are made this long by inserting the items after
// them, one at a time.
inline constexpr std::size_t MIN_RUN = 16;

// The items [begin, end), whose first sorted items end at sorted, sorted by
// time, each put after those of its time before it.
template <typename Item>
void insert_in_order(Item* begin, Item* sorted, Item* end) {
  for (Item* next = sorted; next != end; ++next) {
    if (!(next->time < (next - 1)->time)) continue;
    const Item item = *next;
    Item* const place = std::upper_bound(begin, next, item.time,
                                         [](Ticks t, const Item& other) { return t < other.time; });
    std::move_backward(place, next, next + 1);
    *place = item;
  }
}

// Merges the sorted items [begin, mid) and [mid, end), keeping the order at
// equal times. Those of the left that lie at or before the first of the
// right and those of the right that lie at or after the last of the left
// stay where they are; of what is left, the shorter side is put aside in
// scratch and merged back.
template <typename Item>
void merge_runs(Item* begin, Item* mid, Item* end, std::vector<Item>& scratch) {
  const auto by_time = [](Ticks t, const Item& item) { return t < item.time; };
  begin = std::upper_bound(begin, mid, mid->time, by_time);
  if (begin == mid) return;
  end = std::lower_bound(mid, end, (mid - 1)->time,
                         [](const Item& item, Ticks t) { return item.time < t; });
  if (mid - begin <= end - mid) {
    // Forward: the left put aside; an item of the right goes first only
    // when it lies before.
    scratch.assign(begin, mid);
    const Item* left = scratch.data();
    const Item* const left_end = left + scratch.size();
    Item* right = mid;
    Item* out = begin;
    while (left != left_end) {
      if (right != end && right->time < left->time) {
        *out++ = *right++;
      } else {
        *out++ = *left++;
      }
    }
    return;
  }
  // Backward: the right put aside; an item of the left goes last only when
  // it lies after.
  scratch.assign(mid, end);
  const Item* const right_begin = scratch.data();
  const Item* right = right_begin + scratch.size();
  Item* left = mid;
  Item* out = end;
  while (right != right_begin) {
    if (left != begin && (right - 1)->time < (left - 1)->time) {
      *--out = *--left;
    } else {
      *--out = *--right;
    }
  }
}

// Sorts the held items by time, keeping their order at equal times. They
// come in runs of rising times (a track's own events, each pattern bar it
// calls): runs found in turn, each short one made MIN_RUN long, are kept on
// a stack and merged with their neighbours as soon as a run is not longer
// than the two above it together, or than the one above it, so that a long
// run is merged a few times only, and the merge of two runs moves only the
// items where they overlap. A source in time order costs one look at each
// item; any order costs at most the logarithm of their number a move.
template <typename Item>
void sort_by_time(TimeOrderRoom<Item>& room) {
  std::vector<Item>& items = room.held;
  const std::size_t n = items.size();
  Item* const data = items.data();
  std::vector<std::size_t>& starts = room.runs;  // of the runs on the stack, and their end
  starts.clear();
  const auto merge_at = [&](std::size_t k) {  // runs k and k + 1 of the stack
    merge_runs(data + starts[k], data + starts[k + 1], data + starts[k + 2], room.scratch);
    starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  };
  const auto length = [&](std::size_t k) { return starts[k + 1] - starts[k]; };
  for (std::size_t begin = 0; begin < n;) {
    std::size_t end = begin + 1;
    while (end < n && !(data[end].time < data[end - 1].time)) ++end;
    if (end - begin < MIN_RUN && end < n) {
      const std::size_t sorted = end;
      end = std::min(begin + MIN_RUN, n);
      insert_in_order(data + begin, data + sorted, data + end);
    }
    if (begin == 0 && end == n) return;
    if (starts.empty()) starts.push_back(begin);
    starts.push_back(end);
    begin = end;
    // Runs on the stack: starts.size() - 1 of them.
    while (starts.size() > 2) {
      const std::size_t top = starts.size() - 2;  // the last run
      if (top >= 2 && length(top - 2) <= length(top - 1) + length(top)) {
        merge_at(length(top - 2) < length(top) ? top - 2 : top - 1);
      } else if (length(top - 1) <= length(top)) {
        merge_at(top - 1);
      } else {
        break;
      }
    }
  }
  while (starts.size() > 2) merge_at(starts.size() - 3);
}

template <typename Item, typename Group>
void hand_on_held(TimeOrderRoom<Item>& room, Group& group) {
  sort_by_time(room);
  const std::vector<Item>& held = room.held;
  const Item* const end = held.data() + held.size();
  for (const Item* first = held.data(); first != end;) {
    const Item* last = first + 1;
    while (last != end && last->time == first->time) ++last;
    group(first->time, HeldItems<Item>(first, last));
    first = last;
  }
}

// Hands on the count items whose times lie in [from, to].
template <typename Item, typename Source, typename Group>
void hand_on_range(const Source& source, Group& group, TimeOrderRoom<Item>& room,
                   std::size_t budget, Ticks from, Ticks to, std::size_t count) {
  if (count == 0) return;
  if (count <= budget) {
    room.held.clear();
    source([&](const Item& item) {
      if (item.time >= from && item.time <= to) room.held.push_back(item);
    });
    hand_on_held(room, group);
    return;
  }
  if (from == to) {
    group(from, SourcedItems<Item, Source>(source, from));
    return;
  }
  // Count the times in buckets, then hand on runs of buckets that fit.
  const std::int64_t span = std::int64_t{to} - from + 1;
  const std::int64_t buckets = std::min(span, BUCKETS);
  const std::int64_t width = (span + buckets - 1) / buckets;
  std::vector<std::size_t> counts(static_cast<std::size_t>(buckets), 0);
  source([&](const Item& item) {
    if (item.time >= from && item.time <= to) {
      ++counts[static_cast<std::size_t>((item.time - from) / width)];
    }
  });
  const auto bucket_from = [&](std::int64_t b) { return static_cast<Ticks>(from + b * width); };
  const auto bucket_to = [&](std::int64_t b) {
    return static_cast<Ticks>(std::min<std::int64_t>(from + (b + 1) * width - 1, to));
  };
  std::int64_t window = 0;  // the first bucket of the window being gathered
  std::size_t in_window = 0;
  for (std::int64_t b = 0; b < buckets; ++b) {
    const std::size_t n = counts[static_cast<std::size_t>(b)];
    if (in_window + n > budget && b > window) {
      hand_on_range(source, group, room, budget, bucket_from(window), bucket_to(b - 1), in_window);
      window = b;
      in_window = 0;
    }
    in_window += n;
  }
  hand_on_range(source, group, room, budget, bucket_from(window), bucket_to(buckets - 1),
                in_window);
}

}  // namespace time_order_detail

template <typename Item, typename Source, typename Group>
void in_time_order(const Source& source, Group&& group, TimeOrderRoom<Item>& room,
                   std::size_t budget) {
  budget = std::max<std::size_t>(budget, 1);
  room.held.clear();
  std::size_t count = 0;
  Ticks from = std::numeric_limits<Ticks>::max();
  Ticks to = std::numeric_limits<Ticks>::min();
  source([&](const Item& item) {
    ++count;
    from = std::min(from, item.time);
    to = std::max(to, item.time);
    if (room.held.size() < budget) room.held.push_back(item);
  });
  if (count <= budget) {
    time_order_detail::hand_on_held(room, group);
    return;
  }
  time_order_detail::hand_on_range(source, group, room, budget, from, to, count);
}

}  // namespace sngdump
