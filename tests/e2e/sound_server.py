"""A desktop sound server of the session's own, for the sessions and the
benchmark: a PulseAudio daemon, or PipeWire with its session manager and
its PulseAudio front, in a runtime folder the client is given too, with a
null sink named "rookwell" whose monitor is recorded by parec. The server
can be stopped (SIGSTOP: it keeps its connections and answers nothing, as
a stuck server does), continued, killed and started again."""

import os
import shutil
import signal
import subprocess

import harness
from harness import check, wait_until

SINK = "rookwell"

NULL_SINK_CONF = """context.objects = [
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = "%s"
            media.class = Audio/Sink
            object.linger = true
            audio.position = [ FL FR ]
        }
    }
]
""" % SINK


class SoundServer:
    """kind is the SDL driver the client is to use with it: "pulseaudio"
    (a PulseAudio daemon) or "pipewire" (PipeWire itself)."""

    def __init__(self, kind, runtime, folder, log_folder):
        self.kind = kind
        self.runtime = runtime
        self.folder = folder
        self.logs = log_folder
        self.recording = os.path.join(folder, "monitor.raw")
        drop_ins = os.path.join(folder, "pipewire", "pipewire.conf.d")
        os.makedirs(drop_ins, exist_ok=True)
        with open(os.path.join(drop_ins, "null-sink.conf"), "w") as f:
            f.write(NULL_SINK_CONF)
        self.env = dict(os.environ)
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"):
            self.env.pop(key, None)
        # A bus of its own, which only PipeWire's session manager needs.
        self.env.update({"XDG_RUNTIME_DIR": runtime, "HOME": folder, "XDG_CONFIG_HOME": folder,
                         "XDG_STATE_HOME": os.path.join(folder, "state"),
                         "DBUS_SESSION_BUS_ADDRESS": f"unix:path={folder}/bus"})
        self.processes = {}
        self.recorder = None
        self.starts = 0
        open(self.recording, "wb").close()

    def _spawn(self, name, command):
        log = open(os.path.join(self.logs, f"{name}-{self.starts}.log"), "w")
        self.processes[name] = subprocess.Popen(command, env=self.env, cwd=self.folder, stdout=log,
                                                stderr=subprocess.STDOUT, start_new_session=True)
        log.close()

    def start(self):
        self.starts += 1
        if self.kind == "pulseaudio":
            self._spawn("pulseaudio", ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                       "--use-pid-file=no", "--disallow-exit", "--disable-shm=yes",
                                       "-L", f"module-null-sink sink_name={SINK}",
                                       "-L", "module-native-protocol-unix auth-anonymous=1"])
        else:
            if "dbus" not in self.processes:
                self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     f"--address=unix:path={self.folder}/bus"])
            # WirePlumber ends at once when the bus is not there yet.
            wait_until(lambda: os.path.exists(os.path.join(self.folder, "bus")), 10, "the session bus")
            self._spawn("pipewire", ["pipewire"])
            wait_until(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")), 10, "PipeWire's socket")
            self._spawn("wireplumber", ["wireplumber"])
            self._spawn("pipewire-pulse", ["pipewire-pulse"])
        wait_until(self._sink_ready, 20, f"the {self.kind} server's null sink", step=0.1)
        self._record()

    def _sink_ready(self):
        result = subprocess.run(["pactl", "info"], env=self.env, capture_output=True, text=True, timeout=10)
        return result.returncode == 0 and f"Default Sink: {SINK}" in result.stdout

    def _record(self):
        out = open(self.recording, "ab")
        self.recorder = subprocess.Popen(["parec", "-d", SINK + ".monitor", "--raw", "--format=s16le",
                                          "--rate=44100", "--channels=2", "--latency-msec=50"],
                                         env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                                         start_new_session=True)
        out.close()

    def client_env(self):
        """What the client needs to reach this server with its SDL driver."""
        return {"SDL_AUDIODRIVER": self.kind}

    def daemon(self):
        """The process that answers the client."""
        return self.processes["pulseaudio" if self.kind == "pulseaudio" else "pipewire"]

    def stop(self):
        os.kill(self.daemon().pid, signal.SIGSTOP)

    def resume(self):
        os.kill(self.daemon().pid, signal.SIGCONT)

    def kill(self):
        """Kills the server (the bus stays, as the desktop's does) and its recorder."""
        for name, process in list(self.processes.items()):
            if name != "dbus":
                _end(process)
                del self.processes[name]
        _end(self.recorder)
        self.recorder = None

    def restart(self):
        self.kill()
        self.start()

    def mark(self):
        """Where the recording stands now."""
        return os.path.getsize(self.recording)

    def heard(self, since, least=4000):
        """Whether the recording holds sound (not silence) after mark since."""
        with open(self.recording, "rb") as f:
            f.seek(since)
            data = f.read()
        return len(data) - data.count(0) >= least

    def close(self):
        for process in self.processes.values():
            try:
                os.kill(process.pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
        self.kill()
        for process in self.processes.values():
            _end(process)
        self.processes = {}


def _end(process):
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def available(kind):
    """Whether the programs of that server are installed."""
    programs = ["pulseaudio"] if kind == "pulseaudio" else ["pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon"]
    return all(shutil.which(p) for p in programs + ["parec", "pactl"])


def device_open(client):
    """Whether SDL's playback thread runs in the client: its device is open.
    (SDL's PipeWire driver keeps a thread of its own for the server's
    devices, "SDLAudioHotplug", all the time.)"""
    return any(name.startswith("SDLAudioP") for name in client.thread_names())
