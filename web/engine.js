// The WebAssembly engine for JavaScript: start-up, a demo's files, one frame at a time, and the
// check that reproduces `player_capture --hashes`. Used by the page (player.js) and by the node
// tests, so both run the same code. No DOM here.

// The directory the demo's files are written to in the module's file system.
export const DEMO_DIR = '/demo';

// The path of the soundtrack below the demo directory, as the script's loader spells it.
export const MUSIC_PATH = 'data/music/quimbole.mp3';

// Creates the module from its factory (demo_engine.mjs) and starts the engine. `onText` gets the
// engine's output as it comes (start-up lines, reports), `onBox(text, caption)` the error box of
// a demo that cannot be shown. `wasmBinary` (the .wasm file's bytes) is for node, where the
// module cannot fetch its file. Resolves to an Engine; throws when the module fails to start.
export async function openEngine({ factory, wasmBinary, onText = () => {}, onBox = () => {} }) {
  const options = { onEngineText: onText, onEngineBox: onBox };
  if (wasmBinary) options.wasmBinary = wasmBinary;
  const module = await factory(options);
  return new Engine(module);
}

export class Engine {
  constructor(module) {
    this.module = module;
    this.started = module._web_start() === 1;
  }

  // A string in the module's memory for the length of `use`.
  withString(text, use) {
    const m = this.module;
    const size = m.lengthBytesUTF8(text) + 1;
    const pointer = m._malloc(size);
    m.stringToUTF8(text, pointer, size);
    try {
      return use(pointer);
    } finally {
      m._free(pointer);
    }
  }

  // Writes the demo's files (an iterable of [relative path, Uint8Array]) below DEMO_DIR.
  // Paths are taken as given but may not leave the directory.
  writeFiles(files) {
    const fs = this.module.FS;
    const made = new Set();
    const makeDirectory = (path) => {
      if (made.has(path)) return;
      made.add(path);
      try {
        fs.mkdir(path);
      } catch (error) {
        if (!(fs.analyzePath(path).exists)) throw error;
      }
    };
    makeDirectory(DEMO_DIR);
    for (const [name, bytes] of files) {
      const parts = name.split('/');
      if (parts.some((part) => part === '' || part === '.' || part === '..'))
        throw new Error(`refused file name in the demo: ${name}`);
      let directory = DEMO_DIR;
      for (const part of parts.slice(0, -1)) {
        directory += '/' + part;
        makeDirectory(directory);
      }
      fs.writeFile(`${DEMO_DIR}/${name}`, bytes);
    }
  }

  // Loads the demo written by writeFiles, reporting as the native players do. True when there
  // is something to show.
  load() {
    return this.started && this.withString(DEMO_DIR, (dir) => this.module._web_load(dir) === 1);
  }

  // `path` as it exists below the demo directory, letter case ignored as natively; null when
  // no spelling of it exists.
  resolve(path) {
    const found = this.withString(DEMO_DIR, (dir) =>
      this.withString(path, (p) => this.module.UTF8ToString(this.module._web_resolve(dir, p))));
    return found === '' ? null : found;
  }

  readFile(path) {
    return this.module.FS.readFile(path);
  }

  // Composes the frame for music time `ms` (whole milliseconds); returns its tick.
  frame(ms) {
    return this.module._web_frame(ms | 0);
  }

  // The last frame as 320x240 RGBA bytes (a view into the module's memory, valid until the
  // next call into the module).
  frameRgba() {
    const pointer = this.module._web_frame_rgba();
    return new Uint8ClampedArray(this.module.HEAPU8.buffer, pointer, 320 * 240 * 4);
  }

  // The hash player_capture --hashes prints for the last frame (of the 640x480 screen image;
  // with `native`, of the 320x240 frame).
  frameHash(native = false) {
    return this.module.UTF8ToString(this.module._web_frame_hash(native ? 1 : 0));
  }

  get tick() { return this.module._web_tick(); }
  get startTick() { return this.module._web_start_tick(); }
  get hasEnded() { return this.module._web_has_ended() === 1; }
  get playLengthTicks() { return this.module._web_play_length_ticks(); }

  // Whether the piece has ended at a tick.
  playHasEnded(tick) { return this.module._web_play_has_ended(tick) === 1; }
  // The first music time that shows `tick` (where a seek to it goes).
  msOfTick(tick) { return this.module._web_ms_of_tick(tick | 0); }

  // What a seek shows: the next frame is composed as the first after a start at its time.
  clearFrames() { this.module._web_clear_frames(); }
}

// A frame rate as player_capture takes it: a whole number or N/D, each 1 to 1000000.
// Returns {numerator, denominator} as BigInts, or null.
export function parseRate(text) {
  const match = /^(\d{1,7})(?:\/(\d{1,7}))?$/.exec(String(text));
  if (!match) return null;
  const numerator = BigInt(match[1]);
  const denominator = BigInt(match[2] ?? '1');
  const limit = 1000000n;
  if (numerator < 1n || denominator < 1n || numerator > limit || denominator > limit) return null;
  return { numerator, denominator };
}

// The music time of frame n at a rate, truncated as player_capture does.
export function frameTimeMs(n, rate) {
  const ms = (BigInt(n) * 1000n * rate.denominator) / rate.numerator;
  return ms > 2147483647n ? 2147483647 : Number(ms);
}

// The lines `player_capture --fps F --frames N --hashes` prints for the loaded demo: frames
// n = 0, 1, ... at their music times, the clock held at the soundtrack's end (`soundtrackMs`,
// the decoded length in whole milliseconds; 0 when there is no soundtrack, which holds the clock
// at 0). Like the capture, it stops after `frames` frames, after the frame whose tick has run
// the piece's length, or when the next frame's time is past the soundtrack. `onProgress(n)` is
// awaited every `batch` frames so that a page can draw and stay responsive.
export async function captureHashes(engine, { rate, frames, soundtrackMs, onProgress, batch = 60 }) {
  const lines = [];
  for (let n = 0; n < frames; ++n) {
    const time = frameTimeMs(n, rate);
    const tick = engine.frame(time < soundtrackMs ? time : soundtrackMs);
    lines.push(`frame ${n} tick ${tick} ${engine.frameHash(false)}`);
    if (engine.playHasEnded(tick)) break;
    if (frameTimeMs(n + 1, rate) > soundtrackMs) break;
    if (onProgress && (n + 1) % batch === 0) await onProgress(n + 1);
  }
  return lines;
}
