import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { PNG, STYLE_SHEET, World, selectText } from './support.mjs';

const world = new World();
before(() => world.start());
after(() => world.stop());

// The marking colours the host sends back, as the page's computed style shows them.
function markedColours(page, selector) {
  return page.evaluate((selector) => {
    const spans = [...document.querySelectorAll(`${selector} span[style]`)];
    return spans.map((s) => s.style.backgroundColor);
  }, selector);
}

test('Add to Vellumry saves the selection with absolute links and local pictures, and marks it', async () => {
  const page = await world.openPage();
  await selectText(page, '#pick');
  const { answer } = await world.menuAnswering('add-to-vellumry', page.url(), /^Choose folder to save to/);
  assert.equal(answer.ok, true, JSON.stringify(answer));

  const notes = world.notes();
  assert.equal(notes.length, 1);
  const html = fs.readFileSync(notes[0], 'utf8');
  assert.match(html, /northern route/);
  assert.match(html, new RegExp(`href="${world.origin}/routes/north.html"`));
  assert.doesNotMatch(html, /Tickets are sold/, 'only the selection is captured');
  const companion = notes[0].replace(/\.html$/, '.files');
  const pictures = fs.readdirSync(companion);
  assert.equal(pictures.length, 1);
  assert.deepEqual(fs.readFileSync(path.join(companion, pictures[0])), PNG);
  assert.match(html, new RegExp(`src="[^"]*${path.basename(companion)}/${pictures[0]}"`));

  // Marked in the tab with the background colour of the settings (0x00FFFF: yellow), selection cleared.
  assert.deepEqual([...new Set(await markedColours(page, '#pick'))], ['rgb(255, 255, 0)']);
  assert.equal(await page.evaluate(() => window.getSelection().isCollapsed), true);
  assert.deepEqual(await markedColours(page, '#other'), []);
  await page.close();
});

test('the visible note dialog saves when answered with Save', async () => {
  await world.setting('ConfirmAddNote', '1');
  await world.setting('AutoAppendNoteMode', '0'); // a new note, not an append to the first
  const before = world.notes().length;
  const page = await world.openPage('/second.html');
  await selectText(page, '#other');
  const { answer, dialog: dialogTitle } = await world.menuAnswering('add-to-vellumry', page.url(), /./, ['ctrl+s']);
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(world.notes().length, before + 1, `saved from the dialog "${dialogTitle}"`);
  const saved = world.notes().map((n) => fs.readFileSync(n, 'utf8')).find((h) => h.includes('Tickets are sold'));
  assert.ok(saved, 'the new note holds the selection');
  await world.setting('ConfirmAddNote', '0');
  await page.close();
});

test('Entire Page from the toolbar button keeps the page style sheet in the companion folder', async () => {
  const before = new Set(world.notes());
  const page = await world.openPage('/styled.html');
  const { answer } = await world.menuAnswering('band-page', page.url(), /^Choose folder to save to/);
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const added = world.notes().filter((n) => !before.has(n));
  assert.equal(added.length, 1);
  const html = fs.readFileSync(added[0], 'utf8');
  const head = html.slice(0, html.indexOf('</HEAD>'));
  const companion = added[0].replace(/\.html$/, '.files');
  assert.deepEqual(fs.readFileSync(path.join(companion, 'site.css'), 'utf8'), STYLE_SHEET);
  const folder = encodeURIComponent(path.basename(companion)).replace(/%20/g, '(?:%20| )');
  assert.match(head, new RegExp(`<link rel="stylesheet" href="${folder}/site\\.css">`));
  assert.match(head, /<style>h1 \{ letter-spacing: 2px \}<\/style>/);
  assert.doesNotMatch(html, /app\.js|<script/i, 'scripts are never stored');
  await page.close();
});

test('a click on the toolbar button opens the default folder report in a new tab', async () => {
  const page = await world.openPage('/third.html');
  const opened = world.context.waitForEvent('page');
  const answer = await world.menu('band-show', page.url());
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.match(answer.result, /tmprep\d*\.html$/);
  const report = await opened;
  await report.waitForLoadState();
  assert.equal(decodeURIComponent(new URL(report.url()).pathname), answer.result);
  // The report lists the notes of the default folder by their titles.
  const text = await report.evaluate(() => document.body.innerText);
  assert.match(text, /northern route/i);
  await report.close();
  await page.close();
});

test('the button menu mirrors Visible Save Dialog and the tooltip names the default folder', async () => {
  const page = await world.openPage('/fourth.html');
  assert.equal(await world.readSetting('ConfirmAddNote'), '0');
  const answer = await world.menu('band-confirm', page.url());
  assert.equal(answer.ok, true);
  assert.equal(answer.result.confirm, true);
  assert.equal(await world.readSetting('ConfirmAddNote'), '1');
  const title = await world.worker.evaluate(() => chrome.action.getTitle({}));
  assert.equal(title, 'Current folder: "Inbox"\n\rLeft-click to view content of the folder, Right-click for more');
  await world.menu('band-confirm', page.url());
  assert.equal(await world.readSetting('ConfirmAddNote'), '0');
  await page.close();
});

test('malformed and oversized requests get error answers and the host keeps answering', async () => {
  const answers = await world.worker.evaluate(async () => {
    const host = globalThis.vellumryHost;
    return [
      await host.request({ type: 'ping', extra: 1 }),
      await host.request({ type: 'call', progid: 'ZelnotesLib.ZelnoteAdd', member: 'Capture', args: [{ document: 'yes' }] }),
      await host.request({ type: 'band', action: 'selection', page: { url: 1 } }),
      await host.request({ type: 'ping', pad: 'x'.repeat(17 * 1024 * 1024) }),
      await host.request({ type: 'ping' }),
    ];
  });
  for (const answer of answers.slice(0, 4)) {
    assert.equal(answer.ok, false, JSON.stringify(answer));
    assert.ok(answer.error);
  }
  assert.match(answers[3].error, /over the limit/);
  assert.equal(answers[4].ok, true);
  assert.equal(answers[4].result.version, '1.0.0');
});
