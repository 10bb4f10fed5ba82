// What the browser build's tests share: arguments, headless Chromium, a static file server on
// 127.0.0.1, and a record of checks that prints every failure and gives the exit status.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

// --name=value arguments; every name in `required` must be given.
export function parseArguments(argv, required) {
  const args = {};
  for (const arg of argv) {
    const match = /^--([a-z-]+)=(.*)$/.exec(arg);
    if (!match) throw new Error(`unexpected argument: ${arg}`);
    args[match[1]] = match[2];
  }
  for (const name of required) if (!(name in args)) throw new Error(`--${name}=... is required`);
  return args;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
};

// Debian's Chromium, headless, through puppeteer-core loaded from `nodeModules`: no sandbox
// (CI runs as root), no GPU (none on a server), and sound allowed to start without a click.
export function launchChromium(nodeModules) {
  const require = createRequire(path.join(path.resolve(nodeModules), 'index.js'));
  const puppeteer = require('puppeteer-core');
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required'],
  });
}

// Serves the files below `root` on 127.0.0.1 at a free port; resolves to {url, close()}.
export function serveDirectory(root) {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.resolve(base, '.' + name);
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

export class Checks {
  constructor() {
    this.failures = 0;
    this.count = 0;
  }

  ok(condition, what, detail = '') {
    this.count += 1;
    if (condition) {
      console.log(`ok: ${what}`);
    } else {
      this.failures += 1;
      console.log(`FAILED: ${what}${detail ? `\n  ${detail}` : ''}`);
    }
  }

  equal(actual, expected, what) {
    const same = actual === expected;
    this.ok(same, what, same ? '' : `got ${JSON.stringify(actual)}\n  expected ${JSON.stringify(expected)}`);
  }

  // Prints the summary; the process's exit status.
  report() {
    console.log(`${this.count - this.failures} of ${this.count} checks passed`);
    return this.failures === 0 ? 0 : 1;
  }
}
