#include "platform/SoundBackEnd.h"

#include "platform/SdlSoundBackEnd.h"
#include "platform/SoundThread.h"

#include <memory>

namespace {

CSoundBackEnd* g_backEnd = nullptr;

} // namespace

CSoundBackEnd& GetSoundBackEnd()
{
    if (g_backEnd)
        return *g_backEnd;
    // Never destroyed: at the process's end a sound thread that the server
    // still holds may be using it, and nothing at exit may wait for that.
    static CSoundThread* sdl = new CSoundThread(std::make_shared<CSdlSoundBackEnd>());
    return *sdl;
}

void SetSoundBackEnd(CSoundBackEnd* backEnd)
{
    g_backEnd = backEnd;
}
