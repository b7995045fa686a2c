#pragma once

// One client per data folder and user, on whatever disk the data folder
// sits. The first start takes the lock kept where only the user may enter
// and serves a local socket in a private runtime folder; a later start
// hands the files of its command line over that socket to the running
// client and ends. Nothing another account makes, anywhere, can take the
// place of either.

#include <functional>
#include <memory>
#include <vector>

#include "client/core/HandOverMessage.h"
#include "client/core/InstanceLock.h"
#include "foundation/String.h"

class CHandOverServer;

// The name of the client of a data folder for the user uid.
Zorlin::CString InstanceName(const Zorlin::CString& dataFolder, unsigned uid);

// The folder a data folder is known by: its path with links resolved, as
// far as it exists (a first start may make the rest).
Zorlin::CString DataFolderIdentity(const Zorlin::CString& dataFolder);

// The name of the client a start of the program folder belongs to, for
// this process's user: that of the folder that keeps the user's files, the
// program folder itself when it is a portable one, else the user's data
// folder, which every program folder installed for all shares.
Zorlin::CString InstanceNameOfStart(const Zorlin::CString& programFolder);

struct SInstanceLockPlace {
    Zorlin::CString folder;
    ELockPrivacy privacy;
};

// Where the locks are kept, in the order tried, all keyed by the data
// folder's name: beside the user's own data ("instances" of the data
// folder the start-up uses), where nobody else may enter it; else in the
// private runtime folder; else beside the user's data where nobody else
// may change it, though others may enter it (a disk that shows every
// folder open to reading, as FAT at umask 022 does). A disk that lets
// others write there (a mount at umask 000) never keeps the lock.
std::vector<SInstanceLockPlace> InstanceLockPlaces();

class CSingleInstance {
public:
    // Called on the GUI thread for each hand-over, with its files (maybe
    // none), one after another in the order they came.
    typedef std::function<void(const std::vector<Zorlin::CString>&)> FilesHandler;
    // Whether the client takes files now (see CHandOverServer).
    typedef std::function<bool()> TakingCheck;

    // How long a start waits for a running client that does not answer yet
    // (it may itself be starting, on a loaded machine).
    static constexpr int kWaitForClientMs = 60000;

    // For a start of the program folder (see InstanceNameOfStart).
    explicit CSingleInstance(const Zorlin::CString& programFolder);
    ~CSingleInstance();

    // True when this process is the program folder's client (or no lock can
    // be had: nothing then keeps a start from running); it then serves
    // hand-overs to onFiles. False when another client runs: the files were
    // handed to it, or problem says why they were not.
    bool Claim(const std::vector<Zorlin::CString>& files, const FilesHandler& onFiles,
               Zorlin::CString& problem, const TakingCheck& taking = TakingCheck());

    // Ends the serving at exit; the claim lasts until destruction.
    void StopServing();

private:
    void Serve(const FilesHandler& onFiles, const TakingCheck& taking);
    // False when the lock came free meanwhile; else the files were handed
    // over, or problem says why not.
    bool HandOver(const std::vector<Zorlin::CString>& files, Zorlin::CString& problem);

    Zorlin::CString m_name;
    std::unique_ptr<CInstanceLock> m_lock;
    std::unique_ptr<CHandOverServer> m_server;
    Zorlin::CString m_socket;
};
