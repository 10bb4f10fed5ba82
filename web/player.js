// The demo in a web page: the demo's files fetched into the engine, the soundtrack decoded and
// played with WebAudio, and on every animation frame the frame for the music time that is being
// heard drawn on the canvas. The sound's play position is the only clock.
//
// With ?fps=F&frames=N the page composes frames 0..N-1 exactly as `player_capture --fps F
// --frames N --hashes` does, without sound and without waiting for a click, then sets
// window.frameHashes to the lines that command prints and the title to "done".
import createDemoEngine from './demo_engine.mjs';
import { openEngine, captureHashes, parseRate, MUSIC_PATH } from './engine.js';

const SEEK_MS = 5000;
const LONG_SEEK_MS = 30000;
const FRAME_WIDTH = 320;
const FRAME_HEIGHT = 240;

const canvas = document.getElementById('screen');
const startButton = document.getElementById('start');
const errorPanel = document.getElementById('errors');
const statusLine = document.getElementById('status');

// ---- What the engine says ----------------------------------------------------------------
// Everything is kept as the native players print it (window.engineOutput); complete lines go to
// the console. The start-up lines end with "DoneOK"; whatever follows them reports a problem
// with the demo and is shown on the page too.
window.engineOutput = '';
let consoleLine = '';
let startedUp = false;

function onEngineText(text) {
  window.engineOutput += text;
  consoleLine += text;
  let end;
  while ((end = consoleLine.indexOf('\n')) >= 0) {
    const line = consoleLine.slice(0, end);
    consoleLine = consoleLine.slice(end + 1);
    if (startedUp) showError(line);
    else console.log(line);
    if (line.endsWith('DoneOK')) startedUp = true;
  }
}

function showError(line, caption) {
  if (caption) {
    const heading = document.createElement('h2');
    heading.textContent = caption;
    errorPanel.append(heading);
  }
  errorPanel.append(line + '\n');
  errorPanel.hidden = false;
  console.error(caption ? `${caption}: ${line}` : line);
}

// The box a native player shows when the script cannot be loaded.
function onEngineBox(text, caption) {
  window.engineBox = { text, caption };
  showError(text, caption);
}

function setStatus(text) {
  statusLine.textContent = text;
}

// ---- The demo's files --------------------------------------------------------------------
// manifest.json lists the demo's files by their paths below demo/ (scripts/web-pack).
async function fetchDemoFiles() {
  const response = await fetch('manifest.json');
  if (!response.ok) throw new Error(`manifest.json: ${response.status} ${response.statusText}`);
  const manifest = await response.json();
  if (!Array.isArray(manifest.files)) throw new Error('manifest.json lists no files');
  return Promise.all(manifest.files.map(async (name) => {
    const url = 'demo/' + String(name).split('/').map(encodeURIComponent).join('/');
    const file = await fetch(url);
    if (!file.ok) throw new Error(`${url}: ${file.status} ${file.statusText}`);
    return [name, new Uint8Array(await file.arrayBuffer())];
  }));
}

// The soundtrack's bytes, resolved as the native players resolve it; null after the native
// players' report when there is none.
function readSoundtrack(engine) {
  const path = engine.resolve(MUSIC_PATH);
  if (path === null) {
    onEngineText('Error!\nFile Not Found\n');
    return null;
  }
  return engine.readFile(path);
}

// Decodes the soundtrack with `context`; null (after "Error!" and the reason, as natively)
// when it cannot be decoded, and then the clock stays at 0.
async function decodeSoundtrack(context, bytes) {
  if (!bytes) return null;
  try {
    // decodeAudioData takes its buffer away: hand it a copy.
    return await context.decodeAudioData(bytes.slice().buffer);
  } catch (error) {
    onEngineText(`Error!\n${error && error.message ? error.message : error}\n`);
    return null;
  }
}

// The decoded length in whole milliseconds, the capture's clock limit.
function lengthMs(buffer) {
  return buffer ? Math.floor((buffer.length * 1000) / buffer.sampleRate) : 0;
}

// ---- Drawing -----------------------------------------------------------------------------
const frameCanvas = document.createElement('canvas');
frameCanvas.width = FRAME_WIDTH;
frameCanvas.height = FRAME_HEIGHT;
const frameContext = frameCanvas.getContext('2d');
const frameImage = frameContext.createImageData(FRAME_WIDTH, FRAME_HEIGHT);
const screenContext = canvas.getContext('2d', { alpha: false });

// The 320x240 frame doubled onto the 640x480 canvas, each pixel a sharp 2x2 block.
function draw(engine) {
  frameImage.data.set(engine.frameRgba());
  frameContext.putImageData(frameImage, 0, 0);
  screenContext.imageSmoothingEnabled = false;
  screenContext.drawImage(frameCanvas, 0, 0, canvas.width, canvas.height);
}

// 64-bit FNV-1a of the canvas as 0x00RRGGBB pixels: the hash player_capture prints for the
// screen image, so a test can tell that the canvas shows exactly the frame.
window.canvasHash = () => {
  const pixels = screenContext.getImageData(0, 0, canvas.width, canvas.height).data;
  let hash = 0xcbf29ce484222325n;
  const prime = 0x100000001b3n;
  const mask = 0xffffffffffffffffn;
  for (let i = 0; i < pixels.length; i += 4) {
    for (const byte of [pixels[i + 2], pixels[i + 1], pixels[i], 0]) {
      hash = ((hash ^ BigInt(byte)) * prime) & mask;
    }
  }
  return hash.toString(16).padStart(16, '0');
};

// ---- The clock -----------------------------------------------------------------------------
// The position of what is heard, in ms: the audio context's output timestamp (the context time
// leaving the speakers at a given moment) carried on to now, from the point where the track
// was started. Held at a seek's target until the sound is heard there, never going back while
// it plays, never past the decoded length, 0 without a soundtrack.
class MusicClock {
  constructor(context, buffer) {
    this.context = context;
    this.buffer = buffer;
    this.lengthMs = lengthMs(buffer);
    this.source = null;
    this.fromMs = 0;        // the track position the current source started at
    this.startedAt = 0;     // the context time it was started at
    this.shownMs = 0;       // the last position reported
    this.paused = false;
  }

  heardContextTime() {
    const context = this.context;
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0) {
      const carried = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
      return Math.min(carried, context.currentTime);
    }
    return context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
  }

  timeMs() {
    if (!this.buffer) return 0;
    if (this.paused || !this.source) return this.shownMs;
    const heard = this.fromMs + (this.heardContextTime() - this.startedAt) * 1000;
    this.shownMs = Math.min(this.lengthMs, Math.max(this.shownMs, Math.floor(heard)));
    return this.shownMs;
  }

  // Plays the track from `ms`; the clock holds `ms` until it is heard.
  playFrom(ms) {
    this.stopSound();
    this.shownMs = this.fromMs = Math.max(0, Math.min(ms, this.lengthMs));
    if (!this.buffer || this.paused) return;
    const source = this.context.createBufferSource();
    source.buffer = this.buffer;
    source.connect(this.context.destination);
    this.startedAt = this.context.currentTime;
    source.start(0, this.fromMs / 1000);
    this.source = source;
  }

  stopSound() {
    if (this.source) {
      this.source.stop();
      this.source.disconnect();
      this.source = null;
    }
  }

  async setPaused(paused) {
    if (paused === this.paused) return;
    if (paused) {
      // Held at the time of the frame on the screen, which is where the sound resumes.
      this.paused = true;
      this.stopSound();
    } else {
      this.paused = false;
      if (this.context.state !== 'running') await this.context.resume();
      this.playFrom(this.shownMs);
    }
  }
}

// ---- Playing -----------------------------------------------------------------------------
class Player {
  constructor(engine, soundtrackBytes) {
    this.engine = engine;
    this.soundtrackBytes = soundtrackBytes;
    this.clock = null;
    this.running = false;
    this.frames = 0;
    window.demoState = { playing: false, paused: false, musicMs: 0, tick: engine.startTick, frames: 0 };
  }

  // The last music time a seek may go to: inside both the piece and the soundtrack.
  lastPlayableMs() {
    const engine = this.engine;
    const pieceEnd = engine.msOfTick(engine.startTick + engine.playLengthTicks) - 1;
    return Math.max(0, Math.min(this.clock ? this.clock.lengthMs : 0, pieceEnd));
  }

  async start() {
    startButton.hidden = true;
    if (!this.clock) {
      // Created in the click: browsers let a page make sound only after a gesture.
      const context = new AudioContext();
      const buffer = await decodeSoundtrack(context, this.soundtrackBytes);
      this.clock = new MusicClock(context, buffer);
    }
    if (this.clock.context.state !== 'running') await this.clock.context.resume();
    this.engine.clearFrames();
    this.clock.paused = false;
    this.clock.playFrom(0);
    this.running = true;
    setStatus('Space pauses, arrows seek, F or a double click switches fullscreen, Escape stops.');
    requestAnimationFrame(() => this.animate());
  }

  stop(message) {
    this.running = false;
    if (this.clock) this.clock.stopSound();
    window.demoState.playing = false;
    startButton.textContent = message;
    startButton.hidden = false;
    startButton.focus();
  }

  animate() {
    if (!this.running) return;
    const engine = this.engine;
    if (!this.clock.paused) {
      const ms = this.clock.timeMs();
      const tick = engine.frame(ms);
      draw(engine);
      this.frames += 1;
      Object.assign(window.demoState, { playing: true, paused: false, musicMs: ms, tick, frames: this.frames });
      if (engine.hasEnded) {
        this.stop('Play again');
        return;
      }
    }
    requestAnimationFrame(() => this.animate());
  }

  // A new position: the sound goes on from there and the next frame is composed as the first
  // after a start at that time; while paused it is composed at once.
  seekTo(ms) {
    const target = Math.max(0, Math.min(Math.floor(ms), this.lastPlayableMs()));
    this.clock.playFrom(target);
    this.engine.clearFrames();
    if (this.clock.paused) {
      const tick = this.engine.frame(target);
      draw(this.engine);
      Object.assign(window.demoState, { musicMs: target, tick });
    }
  }

  async togglePause() {
    await this.clock.setPaused(!this.clock.paused);
    window.demoState.paused = this.clock.paused;
    setStatus(this.clock.paused ? 'Paused: Space goes on, Shift+arrows step one tick.' : '');
  }

  handleKey(event) {
    if (!this.running) return false;
    const now = () => this.clock.timeMs();
    switch (event.key) {
      case ' ':
        this.togglePause();
        return true;
      case 'ArrowLeft':
      case 'ArrowRight': {
        const direction = event.key === 'ArrowLeft' ? -1 : 1;
        if (event.shiftKey) this.seekTo(this.engine.msOfTick(this.engine.tick + direction));
        else this.seekTo(now() + direction * SEEK_MS);
        return true;
      }
      case 'PageUp':
        this.seekTo(now() - LONG_SEEK_MS);
        return true;
      case 'PageDown':
        this.seekTo(now() + LONG_SEEK_MS);
        return true;
      case 'Home':
        this.seekTo(0);
        return true;
      case 'Escape':
        // In fullscreen the browser takes Escape to leave it; otherwise it stops the demo.
        if (!document.fullscreenElement) this.stop('Click to start');
        return true;
      default:
        return false;
    }
  }
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.getElementById('stage').requestFullscreen().catch(() => {});
}

// ---- The check mode ------------------------------------------------------------------------
async function runCheck(engine, soundtrackBytes, params) {
  const rate = parseRate(params.get('fps'));
  const frames = Number.parseInt(params.get('frames'), 10);
  if (!rate || !(frames >= 0) || String(frames) !== params.get('frames')) {
    throw new Error('?fps= takes a whole number or N/D (1 to 1000000 each), ?frames= a whole number');
  }
  // Decoded only for its length, as the capture's clock: no sound is made.
  const decoder = new OfflineAudioContext(2, 1, 44100);
  const buffer = await decodeSoundtrack(decoder, soundtrackBytes);
  setStatus(`Composing ${frames} frames…`);
  const lines = await captureHashes(engine, {
    rate,
    frames,
    soundtrackMs: lengthMs(buffer),
    onProgress: (n) => new Promise((resolve) => {
      draw(engine);
      setStatus(`Composed ${n} of ${frames} frames`);
      setTimeout(resolve, 0);
    }),
  });
  if (lines.length > 0) draw(engine);
  setStatus(`${lines.length} frames composed`);
  window.frameHashes = lines;
}

// ---- Start ---------------------------------------------------------------------------------
async function main() {
  const params = new URLSearchParams(location.search);
  const checking = params.has('fps') || params.has('frames');
  const [engine, files] = await Promise.all([
    openEngine({ factory: createDemoEngine, onText: onEngineText, onBox: onEngineBox }),
    fetchDemoFiles(),
  ]);
  if (!engine.started) throw new Error('the engine could not start (out of memory)');
  engine.writeFiles(files);
  const soundtrackBytes = readSoundtrack(engine);
  if (!engine.load()) {
    setStatus('This demo cannot be shown.');
    if (checking) window.frameHashes = [];
    return;
  }
  if (checking) {
    await runCheck(engine, soundtrackBytes, params);
    return;
  }
  engine.frame(0);
  draw(engine);
  const player = new Player(engine, soundtrackBytes);
  startButton.textContent = 'Click to start';
  startButton.hidden = false;
  startButton.focus();
  setStatus('');
  startButton.addEventListener('click', () => player.start().catch(fail));
  canvas.addEventListener('dblclick', toggleFullscreen);
  document.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === 'f' || event.key === 'F') {
      toggleFullscreen();
      event.preventDefault();
    } else if (player.handleKey(event)) {
      event.preventDefault();
    }
  });
}

function fail(error) {
  showError(String(error && error.message ? error.message : error), 'The demo stopped');
  setStatus('');
}

main().catch(fail).finally(() => {
  // The check mode's end, and a demo that cannot be shown: the tests wait for this title.
  const params = new URLSearchParams(location.search);
  if (params.has('fps') || params.has('frames')) document.title = 'done';
});
