#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace quillary::test {

// While it lives, this thread's file accesses are checked as those of an ordinary user
// ("nobody"), also when the tests run as root: root passes every permission check, so a
// refusal of the system could not be seen otherwise. Files the test prepares for that user
// need permissions that let "nobody" reach them (a folder of mode 0777, for instance).
class OrdinaryUserScope {
public:
    static constexpr uid_t Nobody = 65534;

    OrdinaryUserScope() {
        if (::geteuid() != 0) return;
        // Leaving user 0 also drops the capabilities that override file permissions.
        ::setfsgid(Nobody);
        ::setfsuid(Nobody);
        active_ = true;
    }
    ~OrdinaryUserScope() {
        if (!active_) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    OrdinaryUserScope(const OrdinaryUserScope&) = delete;
    OrdinaryUserScope& operator=(const OrdinaryUserScope&) = delete;

private:
    bool active_ = false;
};

}  // namespace quillary::test
