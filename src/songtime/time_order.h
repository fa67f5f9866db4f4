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

// Merges the sorted items [mid, end) into the sorted items before them,
// from begin on, keeping the order at equal times: those of [begin, mid)
// that lie after the first of [mid, end) are put aside in scratch and
// merged back; what lies after the last of them stays where it is.
// Returns how many were put aside.
template <typename Item>
std::size_t merge_run(Item* begin, Item* mid, Item* end, std::vector<Item>& scratch) {
  Item* const first_later = std::upper_bound(
      begin, mid, mid->time, [](Ticks t, const Item& item) { return t < item.time; });
  const auto aside = static_cast<std::size_t>(mid - first_later);
  scratch.assign(first_later, mid);
  const Item* left = scratch.data();
  const Item* const left_end = left + aside;
  Item* right = mid;
  Item* out = first_later;
  while (left != left_end) {
    if (right != end && right->time < left->time) {
      *out++ = *right++;
    } else {
      *out++ = *left++;
    }
  }
  return aside;
}

// Sorts the held items by time, keeping their order at equal times. They
// come in runs of rising times (a track's own events, each pattern bar it
// calls), each of which overlaps little of the ones before: each run is
// merged into those before it, moving only what it overlaps. Should that
// come to more than a few times the items, the runs left are merged two by
// two instead, which bounds the cost by the logarithm of their number.
template <typename Item>
void sort_by_time(TimeOrderRoom<Item>& room) {
  std::vector<Item>& items = room.held;
  std::vector<std::size_t>& runs = room.runs;
  const std::size_t n = items.size();
  runs.clear();
  runs.push_back(0);
  for (std::size_t i = 1; i < n; ++i) {
    if (items[i].time < items[i - 1].time) runs.push_back(i);
  }
  if (runs.size() == 1) return;
  runs.push_back(n);
  std::size_t moves_left = 2 * n + 64;
  std::size_t r = 1;
  for (; r + 1 < runs.size(); ++r) {
    Item* const mid = items.data() + runs[r];
    const std::size_t overlap = static_cast<std::size_t>(
        mid - std::upper_bound(items.data(), mid, mid->time,
                               [](Ticks t, const Item& item) { return t < item.time; }));
    if (overlap > moves_left) break;
    moves_left -= merge_run(items.data(), mid, items.data() + runs[r + 1], room.scratch);
  }
  if (r + 1 == runs.size()) return;
  // [0, runs[r]) is sorted: merge it and the runs after it two by two.
  runs.erase(runs.begin() + 1, runs.begin() + static_cast<std::ptrdiff_t>(r));
  room.scratch.resize(n);
  const Item* from = items.data();
  Item* to = room.scratch.data();
  bool in_scratch = false;
  const auto by_time = [](const Item& a, const Item& b) { return a.time < b.time; };
  while (runs.size() > 2) {
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i + 2 < runs.size(); i += 2) {
      std::merge(from + runs[i], from + runs[i + 1], from + runs[i + 1], from + runs[i + 2],
                 to + runs[i], by_time);
      runs[kept++] = runs[i];
    }
    if (i + 1 < runs.size()) {
      std::copy(from + runs[i], from + runs[i + 1], to + runs[i]);
      runs[kept++] = runs[i];
    }
    runs[kept++] = n;
    runs.resize(kept);
    in_scratch = !in_scratch;
    from = in_scratch ? room.scratch.data() : items.data();
    to = in_scratch ? items.data() : room.scratch.data();
  }
  if (in_scratch) items.swap(room.scratch);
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
