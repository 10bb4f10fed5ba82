// The page in headless Chromium, against the native programs:
// - the check mode (?fps=F&frames=N) gives the lines `player_capture --hashes` prints, and the
//   canvas shows exactly the last frame;
// - played normally, the audio clock advances at about a second per second, the picture moves
//   with it, Space pauses and an arrow seeks;
// - a demo without a script and one with a damaged picture report what the native capture
//   reports, line for line, and show it on the page;
// - no page errors anywhere.
// Usage: node browser_test.mjs --site=DIR --node-modules=DIR --capture=PLAYER_CAPTURE --pack=WEB_PACK
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium, serveDirectory, parseArguments, Checks } from './web_test_support.mjs';

const args = parseArguments(process.argv.slice(2), ['site', 'node-modules', 'capture', 'pack']);
const checks = new Checks();

// What the native capture prints on standard output for a demo, without the frame lines.
function nativeReport(demoDir) {
  let output;
  try {
    output = execFileSync(args.capture, ['--hashes', '--quiet', '--frames', '1'], { cwd: demoDir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (error) {
    output = error.stdout; // a demo that cannot be shown ends with status 1
  }
  return output.split('\n').filter((line) => !line.startsWith('frame ')).join('\n');
}

function nativeHashes(demoDir, fps, frames) {
  const output = execFileSync(args.capture, ['--hashes', '--quiet', '--fps', fps, '--frames', String(frames)],
    { cwd: demoDir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return output.split('\n').filter((line) => line.startsWith('frame '));
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-'));
const server = await serveDirectory(work);
const browser = await launchChromium(args['node-modules']);

// Opens `url` in a new page, recording page errors and console errors.
async function openPage(url) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push(`console error: ${message.text()}`);
  });
  page.on('requestfailed', (request) => page.problems.push(`request failed: ${request.url()}`));
  await page.goto(url);
  return page;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

try {
  // The packed sample, served from the work directory.
  fs.cpSync(args.site, path.join(work, 'sample'), { recursive: true });
  const sampleUrl = `${server.url}/sample/index.html`;
  const sampleDemo = path.join(args.site, 'demo');

  // ---- The check mode: the same lines as the native capture, at two rates.
  for (const [fps, frames] of [['60', 600], ['60000/1001', 120]]) {
    const page = await openPage(`${sampleUrl}?fps=${encodeURIComponent(fps)}&frames=${frames}`);
    await page.waitForFunction(() => document.title === 'done', { timeout: 240000 });
    const hashes = await page.evaluate(() => window.frameHashes);
    const expected = nativeHashes(sampleDemo, fps, frames);
    checks.equal(hashes.length, expected.length, `check mode ${fps} fps: frame count`);
    const firstDifference = expected.findIndex((line, n) => hashes[n] !== line);
    checks.ok(firstDifference < 0, `check mode ${fps} fps: every line as natively`,
      firstDifference >= 0 ? `line ${firstDifference}: page "${hashes[firstDifference]}", native "${expected[firstDifference]}"` : '');
    const canvas = await page.evaluate(() => window.canvasHash());
    checks.equal(canvas, expected[expected.length - 1].split(' ')[4], `check mode ${fps} fps: the canvas shows the last frame`);
    checks.equal(page.problems.join('\n'), '', `check mode ${fps} fps: no page errors`);
    await page.close();
  }

  // ---- Played normally: the audio clock drives the picture.
  {
    const page = await openPage(sampleUrl);
    await page.waitForSelector('#start:not([hidden])', { timeout: 60000 });
    await page.click('#start');
    await page.waitForFunction(() => window.demoState && window.demoState.playing && window.demoState.musicMs > 500, { timeout: 20000 });
    const first = await page.evaluate(() => ({ ...window.demoState, wall: performance.now(), canvas: window.canvasHash() }));
    await sleep(1500);
    const second = await page.evaluate(() => ({ ...window.demoState, wall: performance.now(), canvas: window.canvasHash() }));
    const rate = (second.musicMs - first.musicMs) / (second.wall - first.wall);
    checks.ok(rate > 0.8 && rate < 1.2, 'playing: the music clock runs at about a second per second', `rate ${rate.toFixed(3)}`);
    checks.ok(second.tick > first.tick, 'playing: the tick follows the clock', `${first.tick} then ${second.tick}`);
    checks.ok(second.canvas !== first.canvas, 'playing: the picture changes');
    checks.ok(second.frames - first.frames > 30, 'playing: frames are drawn on animation frames', `${second.frames - first.frames} in 1.5 s`);

    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.demoState.paused, { timeout: 5000 });
    const paused = await page.evaluate(() => window.demoState.musicMs);
    await sleep(700);
    const stillPaused = await page.evaluate(() => window.demoState.musicMs);
    checks.equal(stillPaused, paused, 'Space pauses the clock');
    await page.keyboard.press('ArrowRight');
    const sought = await page.evaluate(() => window.demoState.musicMs);
    checks.equal(sought, paused + 5000, 'Right seeks 5 s on (shown at once while paused)');
    await page.keyboard.press('Space');
    await sleep(800);
    const resumed = await page.evaluate(() => window.demoState);
    checks.ok(!resumed.paused && resumed.musicMs > sought, 'Space resumes from the sought time', `${resumed.musicMs} ms`);
    checks.equal(page.problems.join('\n'), '', 'playing: no page errors');
    await page.close();
  }

  // ---- Broken demos report as the native capture does.
  const empty = fs.mkdtempSync(path.join(work, 'empty-'));
  const damaged = path.join(work, 'damaged-demo');
  fs.cpSync(sampleDemo, damaged, { recursive: true });
  const picture = fs.readdirSync(path.join(damaged, 'DATA', 'PCX')).find((name) => name !== 'NOOBJ.PCX');
  fs.writeFileSync(path.join(damaged, 'DATA', 'PCX', picture), 'not a picture');
  for (const [name, demo, shown] of [['no script', empty, false], ['damaged picture', damaged, true]]) {
    const site = path.join(work, `site-${shown ? 'damaged' : 'empty'}`);
    execFileSync(args.pack, ['--engine', args.site, demo, site], { stdio: 'ignore' });
    const page = await openPage(`${server.url}/${path.basename(site)}/index.html`);
    await page.waitForFunction(() => /DoneOK/.test(window.engineOutput) &&
      (!document.getElementById('start').hidden || /cannot be shown/.test(document.getElementById('status').textContent)),
    { timeout: 60000 });
    const page_ = await page.evaluate(() => ({
      output: window.engineOutput,
      errors: document.getElementById('errors').hidden ? '' : document.getElementById('errors').textContent,
      box: window.engineBox || null,
      startable: !document.getElementById('start').hidden,
    }));
    const native = nativeReport(demo);
    checks.equal(page_.output, native, `${name}: the same report as the native capture`);
    checks.ok(page_.errors.length > 0, `${name}: the report is shown on the page`);
    checks.equal(page_.startable, shown, `${name}: ${shown ? 'the demo still plays' : 'nothing to play'}`);
    if (!shown) checks.ok(page_.box !== null, `${name}: the error box's text is shown`);
    checks.equal(page.problems.filter((p) => !p.startsWith('console error')).join('\n'), '', `${name}: no page errors`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(checks.report());
