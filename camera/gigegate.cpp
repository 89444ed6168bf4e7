/*
 * Decides whether the calling thread may send on a network interface. The panel build accepts any
 * non-empty name; the development build wants a name from the allowed list and a thread in a
 * network namespace of its own. The answer is worked out anew on each call, since the list and the
 * thread's namespace can change.
 */
#include "camera/gigegate.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

namespace gigegate {

namespace {

std::mutex gMutex;
bool gListSet = false;
std::vector<std::string> gList;

// A list set by AllowInterfaces replaces the environment variable even when it is empty. Repeated
// separators yield no empty names: "a,,b" gives a and b.
std::vector<std::string> allowed()
{
    std::lock_guard<std::mutex> l(gMutex);
    if (gListSet)
        return gList;
    std::vector<std::string> names;
    if (const char* env = std::getenv("CLEARMOULD_GIGE_INTERFACES")) {
        std::string text(env);
        for (char& c : text)
            if (c == ',')
                c = ' ';
        std::istringstream in(text);
        for (std::string n; in >> n;)
            names.push_back(n);
    }
    return names;
}

std::string link(const char* path)
{
    char buf[128] = {};
    const ssize_t n = readlink(path, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

}  // namespace

void AllowInterfaces(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> l(gMutex);
    gList = names;
    gListSet = true;
}

bool InPrivateNamespace()
{
    // The link text identifies the namespace, so equal texts mean the same one. It is read per
    // thread because a single thread can enter another namespace; an unreadable link counts as not
    // private.
    const std::string mine = link("/proc/thread-self/ns/net");
    // The machine's namespace is that of process 1; where it cannot be read (a container), that of
    // this process's main thread, so only a thread that entered a namespace of its own passes.
    std::string machine = link("/proc/1/ns/net");
    if (machine.empty())
        machine = link("/proc/self/ns/net");
    return !mine.empty() && !machine.empty() && mine != machine;
}

bool Open()
{
#ifdef CLEARMOULD_PANEL
    return true;
#else
    return !allowed().empty() && InPrivateNamespace();
#endif
}

bool InterfaceAllowed(const std::string& name)
{
#ifdef CLEARMOULD_PANEL
    return !name.empty();
#else
    if (name.empty() || !InPrivateNamespace())
        return false;
    for (const std::string& n : allowed())
        if (n == name)
            return true;
    return false;
#endif
}

std::string InterfaceOf(std::uint32_t address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::string();
    std::string name;
    // An entry can have a null ifa_addr, so that is tested first. The name is copied because
    // freeifaddrs releases the text.
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET &&
            ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr) == address) {
            name = a->ifa_name;
            break;
        }
    freeifaddrs(list);
    return name;
}

}  // namespace gigegate
