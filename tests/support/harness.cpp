// Child-process runner and file helpers for the end-to-end tests.
#include "support/harness.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zt {

namespace {

[[noreturn]] void child(const std::vector<std::string>& args, const Options& o, int out_pipe,
                        int err_pipe)
{
    if (chdir(o.cwd.c_str()) != 0)
        _exit(120);
    // Standard input first, so that its open cannot take a descriptor that
    // is to stay closed.
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    if (null_in > 2)
        close(null_in);
    dup2(err_pipe, 2);
    switch (o.stdout_kind) {
    case Stdout::capture:
        dup2(out_pipe, 1);
        break;
    case Stdout::dev_full: {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, 1);
        close(full);
        break;
    }
    case Stdout::closed:
        close(1);
        break;
    case Stdout::broken_pipe: {
        // A pipe whose reader is gone, with SIGPIPE at its default action.
        int ends[2];
        if (pipe(ends) != 0)
            _exit(122);
        close(ends[0]);
        dup2(ends[1], 1);
        close(ends[1]);
        (void)signal(SIGPIPE, SIG_DFL);
        break;
    }
    }
    if (out_pipe > 2)
        close(out_pipe);
    if (err_pipe > 2)
        close(err_pipe);
    if (o.empty_dev) {
        // Private mounts, so the empty /dev is seen by this child alone.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/dev", "tmpfs", 0, nullptr) != 0)
            _exit(NO_MOUNT_NAMESPACE);
    }
    if (o.address_space_limit >= 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(o.address_space_limit);
        setrlimit(RLIMIT_AS, &limit);
    }
    if (o.file_size_limit >= 0) {
        (void)signal(SIGXFSZ, o.ignore_sigxfsz ? SIG_IGN : SIG_DFL);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(o.file_size_limit);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const std::string& entry : o.env)
        putenv(const_cast<char*>(entry.c_str()));
    // On a foreign host the tool runs under the emulator, which is told
    // entry 0 of the tool's argument vector.
    std::vector<std::string> words;
    words.reserve(8);
    std::istringstream emulator(ZERKA_EMULATOR);
    for (std::string word; emulator >> word;)
        words.push_back(word);
    const bool emulated = !words.empty();
    if (emulated)
        words.insert(words.end(), {"-0", o.program, o.binary});
    else
        words.push_back(o.program);
    std::vector<char*> argv;
    argv.reserve(words.size() + args.size() + 1);
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(emulated ? words[0].c_str() : o.binary.c_str(), argv.data());
    _exit(121);
}

}  // namespace

Outcome run(const std::vector<std::string>& args, const Options& options)
{
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        child(args, options, out[1], err[1]);
    close(out[1]);
    close(err[1]);

    Outcome r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_pipes = 2;
    char buffer[1 << 16];
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                // The tool waits on the full pipe until this reads on, so
                // the cut comes before anything it reads after its output.
                if (i == 0 && r.out.empty() && !options.cut_at_first_output.empty() &&
                    truncate(options.cut_at_first_output.c_str(), 4) != 0)
                    throw std::runtime_error("truncate failed");
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

std::string address_space_limit_unfit()
{
#if defined(__SANITIZE_ADDRESS__)
    return "AddressSanitizer reserves terabytes of address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return "AddressSanitizer reserves terabytes of address space";
#endif
#endif
    if (std::string(ZERKA_EMULATOR).empty())
        return "";
    return "the emulator reserves the foreign host's address space";
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void remove_file(const std::string& path)
{
    (void)unlink(path.c_str());
}

void remove_tree(const std::string& path)
{
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string inner = path;
            inner += "/";
            inner += name;
            struct stat st {};
            if (lstat(inner.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(inner);
            else
                remove_file(inner);
        }
        closedir(dir);
    }
    (void)rmdir(path.c_str());
}

bool file_exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

std::string banner()
{
    return "zerka  1.2   (qv)\n";
}

std::string usage_text(const std::string& program)
{
    return "USAGE: " + program +
           " [-p[cols] min] max [primefile]\n\n"
           "       without -p: calculates all prime numbers <= max  and\n"
           "                   stores result in primefile [default=primtab.o8]\n\n"
           "               -p: prints selected part of primefile\n"
           "                   2 <= min <= max <= 4100000000\n"
           "                   cols = output columns [default=0 (flush left)]\n";
}

std::string words_to_bytes(const std::vector<std::uint32_t>& words)
{
    std::string bytes;
    for (std::uint32_t w : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((w >> shift) & 0xFF));
    return bytes;
}

std::uint32_t word_at(const std::string& bytes, std::size_t index)
{
    std::uint32_t w = 0;
    for (int b = 3; b >= 0; --b)
        w = (w << 8) |
            static_cast<unsigned char>(bytes.at(4 * index + static_cast<std::size_t>(b)));
    return w;
}

void ScratchDir::SetUp()
{
    char name[] = "/tmp/zerka-test-XXXXXX";
    if (mkdtemp(name) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = name;
}

void ScratchDir::TearDown()
{
    remove_tree(dir_);
}

Outcome ScratchDir::zerka(const std::vector<std::string>& args, Options options)
{
    options.cwd = dir_;
    return run(args, options);
}

}  // namespace zt

namespace zt {

unsigned test_seed()
{
    if (const char* given = std::getenv("ZERKA_TEST_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

std::string seed_trace(unsigned seed)
{
    return "seed " + std::to_string(seed) +
           " (replay with ZERKA_TEST_SEED=" + std::to_string(seed) + ")";
}

std::vector<std::uint32_t> primes_between(std::uint64_t lo, std::uint64_t hi)
{
    static std::vector<std::uint32_t> small;
    if (small.empty())
        for (std::uint32_t n = 2; n < 65536; ++n) {
            bool prime = true;
            for (std::uint32_t d = 2; d * d <= n && prime; ++d)
                prime = n % d != 0;
            if (prime)
                small.push_back(n);
        }
    std::vector<std::uint32_t> found;
    for (std::uint64_t n = lo < 2 ? 2 : lo; n <= hi; ++n) {
        bool prime = true;
        for (std::uint32_t d : small) {
            if (static_cast<std::uint64_t>(d) * d > n)
                break;
            if (n % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime)
            found.push_back(static_cast<std::uint32_t>(n));
    }
    return found;
}

bool primesieve_primes(std::uint64_t lo, std::uint64_t hi, std::vector<std::uint32_t>& primes)
{
    const std::string command = "primesieve " + std::to_string(lo) + " " + std::to_string(hi) +
                                " -p --threads=1 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    primes.clear();
    unsigned long n = 0;
    while (std::fscanf(pipe, "%lu", &n) == 1)
        primes.push_back(static_cast<std::uint32_t>(n));
    return pclose(pipe) == 0;
}

bool have_primesieve()
{
    std::vector<std::uint32_t> primes;
    return primesieve_primes(2, 10, primes) && primes.size() == 4;
}

std::string expected_listing(std::uint32_t min, std::uint32_t upper, std::int32_t cols,
                             const std::vector<std::uint32_t>& primes)
{
    std::string out =
        "prime numbers from " + std::to_string(min) + " to " + std::to_string(upper) + "\n";
    std::int64_t column = 0;
    bool first = true;
    for (std::uint32_t p : primes) {
        char field[16];
        if (cols == 0) {
            out += std::to_string(p) + "\n";
            continue;
        }
        // The number 2 is printed before the scan, with no break test.
        if (!(first && p == 2) && column >= cols) {
            out += "\n";
            column = 0;
        }
        (void)std::snprintf(field, sizeof field, " %10u", p);
        out += field;
        ++column;
        first = false;
    }
    out += cols != 0 ? "\nend\n" : "end\n";
    return out;
}

}  // namespace zt
