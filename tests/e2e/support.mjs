// The world of one end-to-end run: a private HOME and settings, the installed host manifest in the
// browser's own user-data folder, a loopback web server, Debian's Chromium with the unpacked
// extension, and the GTK dialogs of the host answered with xdotool under the same X server.
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

const run = promisify(execFile);

export const build = process.env.VELLUMRY_BUILD_DIR;
if (!build) throw new Error('VELLUMRY_BUILD_DIR names the build tree');
export const bin = path.join(build, 'bin');
export const extension = path.join(build, 'share', 'vellumry', 'browser-extension');
const vellumry = path.join(build, 'apps', 'vellumry', 'vellumry');

// A 2x2 PNG, so pictures have real bytes to store.
export const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8DwHwyBDAYGAIqXCfeONa1AAAAAAElFTkSuQmCC',
  'base64',
);

export const STYLE_SHEET = 'body { font-family: serif }\n.times { color: rgb(0, 0, 128) }\n';

export class World {
  async start() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'vellumry-e2e-'));
    this.env = {
      ...process.env,
      HOME: path.join(this.root, 'home'),
      XDG_CONFIG_HOME: path.join(this.root, 'config'),
      XDG_DATA_HOME: path.join(this.root, 'data'),
      XDG_CACHE_HOME: path.join(this.root, 'cache'),
      XDG_STATE_HOME: path.join(this.root, 'state'),
      XDG_RUNTIME_DIR: path.join(this.root, 'runtime'),
    };
    delete this.env.VELLUMRY_REGISTRY;
    for (const dir of ['home', 'config', 'data', 'cache', 'state', 'runtime'])
      fs.mkdirSync(path.join(this.root, dir), { recursive: true, mode: 0o700 });
    // The install writes the host manifest where this browser looks: its user-data folder.
    await this.exec(path.join(bin, 'quiutils'), ['/install']);
    this.store = path.join(this.env.HOME, 'Documents', 'My Notes');
    fs.mkdirSync(path.join(this.store, 'Inbox'), { recursive: true });
    await this.setting('DefFolder', 'Inbox');
    await this.setting('MarkSelection', '1');
    await this.setting('ConfirmAddNote', '0');
    await this.serve();
    this.context = await chromium.launchPersistentContext(path.join(this.env.XDG_CONFIG_HOME, 'chromium'), {
      executablePath: process.env.VELLUMRY_CHROMIUM || '/usr/bin/chromium',
      headless: true,
      env: this.env,
      args: [
        '--no-sandbox',
        `--disable-extensions-except=${extension}`,
        `--load-extension=${extension}`,
        '--no-first-run',
        '--disable-gpu',
        // Chromium keeps --load-extension only with this feature off.
        '--disable-features=DisableLoadExtensionCommandLineSwitch',
      ],
    });
    this.worker = this.context.serviceWorkers()[0] || (await this.context.waitForEvent('serviceworker'));
    this.extensionId = new URL(this.worker.url()).host;
  }

  async stop() {
    if (this.context) await this.context.close();
    if (this.server) this.server.close();
    fs.rmSync(this.root, { recursive: true, force: true });
  }

  exec(program, args) {
    return run(program, args, { env: this.env });
  }

  setting(name, value) {
    return this.exec(vellumry, ['settings', '--set', `${name}=${value}`]);
  }

  async readSetting(name) {
    const { stdout } = await this.exec(vellumry, ['settings', '--get', name]);
    return stdout.trim();
  }

  // Pages of the loopback server: /page.html with a selection target, relative links and pictures;
  // /styled.html with a style sheet of its own (STYLE_SHEET) and a style element.
  serve() {
    this.server = http.createServer((request, response) => {
      if (request.url.startsWith('/img/')) {
        response.writeHead(200, { 'Content-Type': 'image/png' });
        response.end(PNG);
        return;
      }
      if (request.url === '/css/site.css') {
        response.writeHead(200, { 'Content-Type': 'text/css' });
        response.end(STYLE_SHEET);
        return;
      }
      if (request.url === '/styled.html') {
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(`<!DOCTYPE html><html><head><title>Styled timetable</title>
<link rel="stylesheet" href="css/site.css"><style>h1 { letter-spacing: 2px }</style>
<script src="/js/app.js"></script></head><body><h1>Ferries</h1><p class="times">Daily at nine.</p></body></html>`);
        return;
      }
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(`<!DOCTYPE html><html><head><title>Ferry timetable</title></head><body>
<h1>Ferries</h1>
<p id="pick">The <a href="/routes/north.html">northern route</a> leaves at nine
<img src="/img/boat.png" alt="boat"> and returns by <b>six</b>.</p>
<p id="other">Tickets are sold on board <img src="img/ticket.png" alt="ticket">.</p>
</body></html>`);
    });
    return new Promise((resolve) =>
      this.server.listen(0, '127.0.0.1', () => {
        this.origin = `http://127.0.0.1:${this.server.address().port}`;
        resolve();
      }),
    );
  }

  async openPage(pathname = '/page.html') {
    const page = await this.context.newPage();
    await page.goto(this.origin + pathname);
    return page;
  }

  // Calls the extension's menu handler for a tab, as a click on the item does.
  menu(menuItemId, url) {
    return this.worker.evaluate(
      async ({ menuItemId, url }) => {
        const tabs = url ? await chrome.tabs.query({}) : [];
        const tab = tabs.find((t) => t.url === url);
        return globalThis.onVellumryMenu({ menuItemId }, tab);
      },
      { menuItemId, url },
    );
  }

  // The host's windows under this X server (its GTK program name is its class).
  async hostWindows() {
    try {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--classname', 'quinotes-host']);
      return stdout.split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  // Waits for a window of the host whose title matches, focuses it and presses keys in it until it
  // closes. Resolves with the window's title.
  async answerDialog(titlePattern, keys, timeoutMs = 30000) {
    const until = Date.now() + timeoutMs;
    let answered = null;
    while (Date.now() < until) {
      let open = false;
      for (const id of await this.hostWindows()) {
        const name = await run('xdotool', ['getwindowname', id]).then((r) => r.stdout.trim(), () => null);
        if (name === null || !titlePattern.test(name)) continue;
        open = true;
        answered = answered || name;
        // Give the dialog a moment to take its focus, then answer.
        await new Promise((r) => setTimeout(r, 400));
        await run('xdotool', ['windowactivate', '--sync', id]).catch(() => {});
        for (const key of keys) await run('xdotool', ['key', '--clearmodifiers', key]).catch(() => {});
        await new Promise((r) => setTimeout(r, 400));
        break;
      }
      if (answered && !open) return answered;
      await new Promise((r) => setTimeout(r, 150));
    }
    throw new Error(answered ? `the dialog "${answered}" stayed open` : `no dialog ${titlePattern} of the host appeared`);
  }

  // Runs a menu item while answering the host's dialog; the menu's answer.
  async menuAnswering(menuItemId, url, titlePattern, keys = ['Return']) {
    const [answer, dialog] = await Promise.all([this.menu(menuItemId, url), this.answerDialog(titlePattern, keys)]);
    return { answer, dialog };
  }

  notes(folder = 'Inbox') {
    const dir = path.join(this.store, folder);
    return fs.readdirSync(dir).filter((n) => n.endsWith('.html')).map((n) => path.join(dir, n));
  }
}

export function selectText(page, selector) {
  return page.evaluate((selector) => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector(selector));
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }, selector);
}

export { execFileSync };
