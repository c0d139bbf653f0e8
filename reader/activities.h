// What moves or sounds while the user reads (reading aloud, auto-scroll, the music): each
// registers here, and one switch suspends and resumes all of them, for the boss key, the
// opening of another book and a modal question alike.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace txt {

class Activities {
public:
    struct Activity {
        std::string name;
        std::function<bool()> running;   // whether it moves or sounds now
        std::function<void()> suspend;   // stops it where it is
        std::function<void()> resume;    // goes on from there
    };

    // Ends a registration when it goes.
    class Registration {
    public:
        Registration() = default;
        Registration(Activities* owner, int id) : owner_(owner), id_(id) {}
        Registration(Registration&& other) noexcept { *this = std::move(other); }
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { Reset(); }
        void Reset();

    private:
        Activities* owner_ = nullptr;
        int id_ = 0;
    };

    Activities() = default;
    Activities(const Activities&) = delete;
    Activities& operator=(const Activities&) = delete;

    [[nodiscard]] Registration Register(Activity activity);

    // The first of nested suspends stops every running activity; the matching last resume
    // starts again those it stopped (an activity stopped by its own command meanwhile, or gone,
    // stays as it is).
    void Suspend();
    void Resume();
    bool Suspended() const { return depth_ > 0; }
    // The names of the activities the suspend stopped.
    std::vector<std::string> SuspendedNames() const;
    // Whether any activity runs now.
    bool AnyRunning() const;

    // Suspends for as long as it lives.
    class Hold {
    public:
        explicit Hold(Activities& activities) : activities_(&activities) { activities_->Suspend(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { activities_->Resume(); }

    private:
        Activities* activities_;
    };

private:
    std::map<int, Activity> activities_;
    std::vector<int> stopped_;
    int depth_ = 0;
    int nextId_ = 1;
};

}  // namespace txt
