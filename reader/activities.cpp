#include "reader/activities.h"

#include <algorithm>
#include <utility>

namespace txt {

Activities::Registration& Activities::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        Reset();
        owner_ = other.owner_;
        id_ = other.id_;
        other.owner_ = nullptr;
        other.id_ = 0;
    }
    return *this;
}

void Activities::Registration::Reset()
{
    if (owner_) {
        owner_->activities_.erase(id_);
        std::erase(owner_->stopped_, id_);
    }
    owner_ = nullptr;
    id_ = 0;
}

Activities::Registration Activities::Register(Activity activity)
{
    const int id = nextId_++;
    activities_.emplace(id, std::move(activity));
    return Registration(this, id);
}

void Activities::Suspend()
{
    if (depth_++ > 0) return;
    stopped_.clear();
    for (auto& [id, activity] : activities_) {
        if (!activity.running || !activity.running()) continue;
        if (activity.suspend) activity.suspend();
        stopped_.push_back(id);
    }
}

void Activities::Resume()
{
    if (depth_ == 0) return;
    if (--depth_ > 0) return;
    const std::vector<int> stopped = std::exchange(stopped_, {});
    for (const int id : stopped) {
        const auto it = activities_.find(id);
        if (it == activities_.end()) continue;
        if (it->second.resume) it->second.resume();
    }
}

std::vector<std::string> Activities::SuspendedNames() const
{
    std::vector<std::string> names;
    for (const int id : stopped_) {
        const auto it = activities_.find(id);
        if (it != activities_.end()) names.push_back(it->second.name);
    }
    return names;
}

bool Activities::AnyRunning() const
{
    return std::any_of(activities_.begin(), activities_.end(),
                       [](const auto& entry) { return entry.second.running && entry.second.running(); });
}

}  // namespace txt
