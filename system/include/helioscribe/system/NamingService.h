#pragma once
// The name-to-table registry of one deliverable. Every library unit that
// implements a service table registers it here from its static initialiser;
// the host's instance is published to plug-ins as "hssdk::NamingService".
//
// Life: a nifty counter. Each user calls acquire() during static
// initialisation and release() at exit; the first acquire creates the
// instance, the last release destroys it. NamingServiceUser does both.
//
// Threads: no lock. The maps change only during static initialisation, at
// exit and on the thread that loads plug-ins; lookups from other threads
// happen after binding, when nothing changes any more.

#include <map>
#include <string>
#include <vector>

namespace helioscribe::system {

class NamingService {
public:
    // The instance; null before the first acquire.
    static NamingService* instance();
    static void acquire();
    static void release();

    // Stores name -> table (and name -> object when object is not null);
    // false, changing nothing, when the name already has a table.
    bool add(const char* name, void* table, void* object = nullptr);
    // Erases the name; true when it had a table.
    bool remove(const char* name);
    void* lookup(const char* name) const;
    void* lookupObject(const char* name) const;
    // Appends every registered name in key order.
    void listNames(std::vector<std::string>& names) const;
    // A malloc'ed null-terminated array of the registry's own name texts that
    // contain the fragment (all names for null); null when malloc fails. The
    // caller frees the array with free(); the texts stay the registry's.
    char** list(const char* fragment) const;

    NamingService(const NamingService&) = delete;
    NamingService& operator=(const NamingService&) = delete;

private:
    NamingService() = default;
    ~NamingService() = default;

    std::map<std::string, void*> tables_;
    std::map<std::string, void*> objects_;
};

// Holds one acquire for its lifetime; a namespace-scope instance in every
// unit that registers a table keeps the registry alive until that unit's
// static objects are destroyed.
struct NamingServiceUser {
    NamingServiceUser() { NamingService::acquire(); }
    ~NamingServiceUser() { NamingService::release(); }
    NamingServiceUser(const NamingServiceUser&) = delete;
    NamingServiceUser& operator=(const NamingServiceUser&) = delete;
};

// Registers a static service table under its name when constructed; used as
// a namespace-scope object next to the table it registers.
struct ServiceRegistration {
    ServiceRegistration(const char* name, void* table) {
        NamingService::acquire();
        NamingService::instance()->add(name, table);
    }
    ~ServiceRegistration() { NamingService::release(); }
    ServiceRegistration(const ServiceRegistration&) = delete;
    ServiceRegistration& operator=(const ServiceRegistration&) = delete;
};

} // namespace helioscribe::system
