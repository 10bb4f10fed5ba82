// Times the standard heavy frame (bench/heavy_frame.h) in the browser: ?frames=N frames
// (default 300) after a warm-up, each timed with performance.now(). Sets window.benchResult to
// {frames, medianUs, minUs, steps: [{name, medianUs}]} and the title to "done".
import createHeavyFrameBench from './demo_bench.mjs';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function measure() {
  const frames = Math.max(1, Number.parseInt(new URLSearchParams(location.search).get('frames') ?? '300', 10) || 300);
  const bench = await createHeavyFrameBench();
  if (bench._bench_start() !== 1) throw new Error('out of memory');
  for (let i = 0; i < 20; ++i) bench._bench_frame();
  const times = [];
  for (let i = 0; i < frames; ++i) {
    const start = performance.now();
    bench._bench_frame();
    times.push((performance.now() - start) * 1000);
  }
  // Per step, in separate frames: the timing of each step costs a little itself.
  const count = bench._bench_step_count();
  const stepTimes = Array.from({ length: count }, () => []);
  const sums = bench._malloc(8 * count);
  for (let i = 0; i < Math.min(frames, 100); ++i) {
    const view = new Float64Array(bench.HEAPF64.buffer, sums, count);
    view.fill(0);
    bench._bench_frame_steps(sums);
    const filled = new Float64Array(bench.HEAPF64.buffer, sums, count);
    filled.forEach((us, step) => stepTimes[step].push(us));
  }
  const steps = stepTimes.map((values, step) => ({
    name: bench.UTF8ToString(bench._bench_step_name(step)),
    medianUs: median(values),
  }));
  bench._free(sums);
  return { frames, medianUs: median(times), minUs: Math.min(...times), steps, firstPixel: bench._bench_first_pixel() };
}

measure().then((result) => {
  window.benchResult = result;
  document.getElementById('result').textContent =
    `heavy frame: ${result.medianUs.toFixed(0)} us (min ${result.minUs.toFixed(0)} us) over ${result.frames} frames`;
  const table = document.getElementById('steps');
  table.innerHTML = '<tr><th>step</th><th>median us</th></tr>';
  for (const step of result.steps) {
    const row = table.insertRow();
    row.insertCell().textContent = step.name;
    row.insertCell().textContent = step.medianUs.toFixed(1);
  }
}).catch((error) => {
  window.benchResult = { error: String(error) };
  document.getElementById('result').textContent = `failed: ${error}`;
}).finally(() => { document.title = 'done'; });
