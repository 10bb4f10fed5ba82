// The browser build's speed against the native one, in one run on this machine: the standard
// heavy frame natively (render_bench) and in headless Chromium (bench.html, performance.now()
// over 300 frames), and the sample played on the page for a while: how many animation frames
// were drawn per second and how many intervals missed the 60 Hz beat. Prints its figures; it
// checks nothing.
// Usage: node web_bench.mjs --site=DIR --node-modules=DIR --render-bench=RENDER_BENCH [--seconds=S]
import { execFileSync } from 'node:child_process';
import { launchChromium, serveDirectory, parseArguments } from '../tests/web/web_test_support.mjs';

const args = parseArguments(process.argv.slice(2), ['site', 'node-modules', 'render-bench']);
const seconds = Number(args.seconds ?? 20);

// The native figure covers the conversion for a 32-bit display too, which the page leaves to
// the canvas: that step's median is taken off, so both sides compose the same frame.
const nativeOutput = execFileSync(args['render-bench'], ['--benchmark_filter=NONE'], { encoding: 'utf8' }).split('\n');
const nativeFrameUs = Number(/heavy frame: (\d+) us/.exec(nativeOutput.find((line) => line.startsWith('heavy frame:')))[1]);
const convertUs = Number(/^convertRowRgb32 \(x480\)\s+([\d.]+)/.exec(nativeOutput.find((line) => line.startsWith('convertRowRgb32')))[1]);
const nativeUs = Math.round(nativeFrameUs - convertUs);

const server = await serveDirectory(args.site);
const browser = await launchChromium(args['node-modules']);
try {
  const benchPage = await browser.newPage();
  await benchPage.goto(`${server.url}/bench.html?frames=300`);
  await benchPage.waitForFunction(() => document.title === 'done', { timeout: 120000 });
  const result = await benchPage.evaluate(() => window.benchResult);
  if (result.error) throw new Error(result.error);
  await benchPage.close();

  // The sample played: the page's frame count and the intervals between animation frames.
  const page = await browser.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.waitForSelector('#start:not([hidden])', { timeout: 60000 });
  await page.click('#start');
  await page.waitForFunction(() => window.demoState && window.demoState.playing, { timeout: 20000 });
  await page.evaluate(() => {
    window.intervals = [];
    let last = performance.now();
    const watch = (now) => {
      window.intervals.push(now - last);
      last = now;
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  });
  const before = await page.evaluate(() => ({ frames: window.demoState.frames, at: performance.now() }));
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = await page.evaluate(() => ({ frames: window.demoState.frames, at: performance.now(), intervals: window.intervals.slice(1) }));
  await page.close();

  const framesPerSecond = ((after.frames - before.frames) * 1000) / (after.at - before.at);
  const late = after.intervals.filter((ms) => ms > 1000 / 60 * 1.5).length;
  const sorted = [...after.intervals].sort((a, b) => a - b);
  console.log('heavy frame step                      browser median us');
  for (const step of result.steps) console.log(`${step.name.padEnd(38)}${step.medianUs.toFixed(1).padStart(10)}`);
  console.log(`heavy frame: native ${nativeUs} us (${nativeFrameUs} us with the conversion for a 32-bit display), browser ${result.medianUs.toFixed(0)} us (min ${result.minUs.toFixed(0)} us), ` +
    `${(result.medianUs / nativeUs).toFixed(2)}x native`);
  console.log(`playing the sample for ${seconds} s: ${framesPerSecond.toFixed(1)} frames per second, ` +
    `${late} of ${after.intervals.length} animation frame intervals over 25 ms, ` +
    `95th percentile ${sorted[Math.floor(sorted.length * 0.95)].toFixed(1)} ms`);
} finally {
  await browser.close();
  await server.close();
}
