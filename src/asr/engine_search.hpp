#pragma once
// Finding a local recognition engine: a Python interpreter that can import
// faster_whisper, or the packaged engine executable.
#include <filesystem>
#include <string>
#include <vector>

namespace zn::asr {

struct WhisperEngine {
    enum class Kind { Python, Frozen, Missing };
    Kind kind = Kind::Missing;
    std::string path;  // interpreter (Python) or executable (Frozen); empty when Missing
    bool operator==(const WhisperEngine&) const = default;
};

// True when `interpreter -c "import faster_whisper; print('PYWOK')"` prints PYWOK
// (the exit status is not looked at). A program that cannot start gives false.
bool probe_faster_whisper(const std::string& interpreter);

// Appends <entry>/bin/python3 for every sub-folder of `folder`, in listing order.
void collect_env_pythons(const std::filesystem::path& folder, std::vector<std::string>& candidates);

// Interpreters to try, in search order (duplicates kept).
std::vector<std::string> python_candidates();
// The same with other program folders in place of the usual ones
// (ffmpeg::default_tool_dirs); tests keep the machine's own interpreters out.
std::vector<std::string> python_candidates(const std::vector<std::filesystem::path>& program_dirs);

// Configured engine, then the packaged engine in <data>/bin, then the first
// candidate interpreter that has faster_whisper.
WhisperEngine locate_whisper_engine();
WhisperEngine locate_whisper_engine(const std::vector<std::filesystem::path>& program_dirs);

}  // namespace zn::asr
