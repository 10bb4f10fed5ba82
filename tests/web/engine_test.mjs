// The WebAssembly engine in node against the native build:
// - the renderer's floating-point tables and per-frame quantities (render_table_digest) are
//   the same, table by table;
// - the packed sample composed frame by frame at 60 fps gives the golden frame hashes
//   (player_capture --native --hashes, every 250th frame and the last).
// Usage: node engine_test.mjs --site=DIR --digest=RENDER_TABLE_DIGEST --golden=FILE
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArguments, Checks } from './web_test_support.mjs';

const args = parseArguments(process.argv.slice(2), ['site', 'digest', 'golden']);
const site = path.resolve(args.site);
const { openEngine, parseRate, frameTimeMs } = await import(pathToFileURL(path.join(site, 'engine.js')));
const { default: factory } = await import(pathToFileURL(path.join(site, 'demo_engine.mjs')));
const checks = new Checks();

let output = '';
const engine = await openEngine({
  factory,
  wasmBinary: fs.readFileSync(path.join(site, 'demo_engine.wasm')),
  onText: (text) => { output += text; },
});
checks.ok(engine.started, 'the engine starts');

// ---- Tables
const native = execFileSync(args.digest, { encoding: 'utf8' }).trim().split('\n');
const wasm = engine.module.UTF8ToString(engine.module._web_table_digests()).trim().split('\n');
checks.equal(wasm.length, native.length, 'as many table digests as natively');
for (const line of native) {
  const name = line.split(' ')[0];
  checks.equal(wasm.find((l) => l.split(' ')[0] === name), line, `table ${name}`);
}

// ---- The sample's golden frames
const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.json'), 'utf8'));
engine.writeFiles(manifest.files.map((name) => [name, fs.readFileSync(path.join(site, 'demo', ...name.split('/')))]));
checks.ok(engine.load(), 'the packed sample loads');
checks.equal(output, 'Initializing Demo - Engine\nFound\nNow I\'m busy ... \nDoneOK\n', 'start-up lines as natively, no reports');

const golden = new Map();
let lastGolden = null;
for (const line of fs.readFileSync(args.golden, 'utf8').split('\n')) {
  const match = /^frame (\d+) tick (-?\d+) ([0-9a-f]{16})$/.exec(line);
  if (!match) continue;
  golden.set(Number(match[1]), line);
  lastGolden = Number(match[1]);
}
checks.ok(golden.size > 10, 'the golden file lists frames', `${golden.size} frames`);
// The sample's soundtrack outlasts the piece: the clock is never held at its end here.
const rate = parseRate('60');
const started = performance.now();
let compared = 0;
for (let n = 0; n <= lastGolden; ++n) {
  const tick = engine.frame(frameTimeMs(n, rate));
  const expected = golden.get(n);
  if (expected !== undefined) {
    checks.equal(`frame ${n} tick ${tick} ${engine.frameHash(true)}`, expected, `golden frame ${n}`);
    compared += 1;
  }
}
checks.ok(engine.playHasEnded(engine.tick), 'the last golden frame ends the piece');
const perFrame = (performance.now() - started) / (lastGolden + 1);
console.log(`${lastGolden + 1} frames composed, ${compared} compared, ${perFrame.toFixed(2)} ms per frame`);
process.exit(checks.report());
