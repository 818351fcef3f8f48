#!/usr/bin/env python3
"""Soak of the desktop window: the release program in its X11 window on a private Xvfb, acquiring
two channels, with measurements asked over the socket and the channel dialogs opened and closed
by the mouse. Prints the resident memory and the desktop window thread's share of a core each
minute; the memory should level off.

  python3 bench/desktop_soak.py [--minutes 30] [--program build/release/app/vantor]

Run it where port 7777 is free (its own network namespace, or a machine without another
instance). Needs Xvfb and the X test extension's library (libXtst).
"""
import argparse, ctypes, os, shutil, socket, subprocess, sys, tempfile, time

PORT = 7777
START_WATCHDOG_S = 60
# Screen places of the Setup menu, its channel entries and the channel dialog's Close button.
SETUP_MENU = (105, 10)
CHANNEL_ENTRIES = [(130, 33), (130, 57), (130, 81), (130, 105)]
DIALOG_CLOSE = (283, 137)
QUERIES = [':MEAS:VPP? CHAN1', ':MEAS:FREQ? CHAN2', ':MEAS:VAV? DISP,CHAN1', ':MEAS:RIS? CHAN2']


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', '640x480x24',
                             '-nolisten', 'tcp'], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b''
    while not number.endswith(b'\n'):
        c = os.read(r, 1)
        if not c:
            sys.exit('Xvfb did not start')
        number += c
    os.close(r)
    return xvfb, ':' + number.decode().strip()


class Mouse:
    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary('libX11.so.6')
        self.t = ctypes.cdll.LoadLibrary('libXtst.so.6')
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.d = self.x.XOpenDisplay(display.encode())

    def click(self, at):
        self.t.XTestFakeMotionEvent(self.d, 0, at[0], at[1], 0)
        self.t.XTestFakeButtonEvent(self.d, 1, 1, 0)
        self.t.XTestFakeButtonEvent(self.d, 1, 0, 0)
        self.x.XFlush(self.d)
        time.sleep(0.5)


class Session:
    def __init__(self):
        deadline = time.time() + START_WATCHDOG_S
        while True:
            try:
                self.s = socket.create_connection(('127.0.0.1', PORT), timeout=20)
                break
            except OSError:
                if time.time() > deadline:
                    sys.exit('the program did not open its socket')
                time.sleep(0.5)
        self.f = self.s.makefile('rb')

    def write(self, line):
        self.s.sendall(line.encode() + b'\n')

    def query(self, line):
        self.write(line)
        return self.f.readline().decode().strip()


def desktop_thread_ticks(pid):
    for t in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{t}/stat') as f:
                s = f.read()
        except OSError:
            continue
        if '(DesktopWindow)' in s:
            fields = s[s.rindex(')') + 2:].split()
            return int(fields[11]) + int(fields[12])
    return 0


def resident_mb(pid):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith('VmRSS'):
                return int(line.split()[1]) / 1024
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--minutes', type=int, default=30)
    ap.add_argument('--program', default='build/release/app/vantor')
    args = ap.parse_args()
    root = tempfile.mkdtemp(prefix='vantor-soak-')
    os.makedirs(os.path.join(root, 'drives/c/scope'))
    with open(os.path.join(root, 'platform.conf'), 'w') as f:
        f.write('ui.presenter = x11\nsim.board = velmar\nsim.model = 21\n')
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, VANTOR_ROOT=root)
    program = subprocess.Popen([args.program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        session = Session()
        mouse = Mouse(display)
        for line in [':CHAN1:DISP 1', ':CHAN2:DISP 1', ':MEAS:VPP CHAN1', ':MEAS:FREQ CHAN2', ':RUN']:
            session.write(line)
        session.query('*OPC?')
        hz = os.sysconf('SC_CLK_TCK')
        print('minute  resident_MB  desktop_thread_cores', flush=True)
        for minute in range(args.minutes + 1):
            ticks, start = desktop_thread_ticks(program.pid), time.time()
            print(f'{minute:6d}  {resident_mb(program.pid):11.1f}', end='', flush=True)
            step = 0
            while time.time() - start < 60 and minute < args.minutes:
                for q in QUERIES:
                    session.query(q)
                mouse.click(SETUP_MENU)
                mouse.click(CHANNEL_ENTRIES[step % len(CHANNEL_ENTRIES)])
                mouse.click(DIALOG_CLOSE)
                session.write(':STOP' if step % 4 == 3 else ':RUN')
                step += 1
            used = (desktop_thread_ticks(program.pid) - ticks) / hz / max(time.time() - start, 1e-3)
            print(f'  {used:20.3f}' if minute < args.minutes else '', flush=True)
    finally:
        program.terminate()
        program.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    main()
