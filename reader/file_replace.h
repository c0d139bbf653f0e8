// Writing a whole file so that a failure at any point leaves the old file as it was.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace txt {

// Why a replacement failed: the new file could not be made (or put in place), or not written.
class FileReplaceError : public std::runtime_error {
public:
    enum class Stage { Create, Write };
    FileReplaceError(Stage stage, const std::string& reason) : std::runtime_error(reason), stage_(stage) {}
    Stage stage() const { return stage_; }

private:
    Stage stage_;
};

// Writes bytes to a temporary file in the target's folder, syncs it to the disk and renames it
// over the target, so the target holds either its old bytes or all of the new ones. An
// existing target keeps its permissions; a new one gets those a newly created file gets. A
// symbolic link is followed: the file it names is replaced, the link stays. `path` is in the
// file system's own encoding. Throws FileReplaceError with the system's reason.
// The new file has no name while it is written where the file system allows it; elsewhere, and
// between its last byte and the rename, it is SaveTemporaryPath(target), the same for every save
// of that target. What an interrupted save left beside the target (under that name, or under the
// earlier ".name.XXXXXX") is removed by the next save.
void ReplaceFile(const std::string& path, std::string_view bytes);
// The same with the bytes made while they are written: `produce` hands them to the writer it
// is given, a block at a time, so that they never need to be held whole.
using BlockWriter = std::function<void(std::string_view)>;
void ReplaceFile(const std::string& path, const std::function<void(const BlockWriter&)>& produce);
// The name the new file of a save of target takes before it replaces it.
std::string SaveTemporaryPath(const std::string& target);

}  // namespace txt
