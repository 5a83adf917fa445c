import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { World } from './support.mjs';

const world = new World();
let panel;

// A small store: Trips with one note and a subfolder, and the empty Inbox.
function note(file, title) {
  fs.writeFileSync(file, `<html><head><title>${title}</title></head><body><p>${title}</p></body></html>`);
}

before(async () => {
  await world.start();
  await world.setting('ShowSnippetInBrowserWindow', '0'); // notes open in a new tab
  fs.mkdirSync(path.join(world.store, 'Trips', 'Ferries'), { recursive: true });
  note(path.join(world.store, 'Trips', 'Harbour.html'), 'Harbour');
  panel = await world.context.newPage();
  await panel.goto(`chrome-extension://${world.extensionId}/panel.html`);
  await panel.locator('#tree li').first().waitFor();
});
after(() => world.stop());

const labels = () => panel.locator('#tree .label').allTextContents();
const row = (text) => panel.locator('#tree .row', { has: panel.locator('.label', { hasText: new RegExp(`^${text}$`) }) });

test('the panel lists the folders and expands one to its folders and notes', async () => {
  assert.deepEqual(await labels(), ['Inbox', 'Trips']);
  await row('Trips').click();
  await panel.locator('#tree .label', { hasText: 'Harbour' }).waitFor();
  assert.deepEqual(await labels(), ['Inbox', 'Trips', 'Ferries', 'Harbour']);
  // The folder clicked becomes the default folder of the next capture.
  assert.equal(await world.readSetting('DefFolder'), 'Trips');
});

test('a note name from the store is shown as text, never as markup', async () => {
  note(path.join(world.store, 'Inbox', '<img src=x onerror=alert(1)>.html'), 'odd');
  await panel.click('#refresh');
  await row('Inbox').click();
  await panel.locator('#tree .label', { hasText: '<img' }).waitFor();
  assert.equal(await panel.locator('#tree img[src=x]').count(), 0);
});

test('renaming a folder renames its directory', async () => {
  await row('Ferries').click();
  panel.once('dialog', (dialog) => dialog.accept('Boats'));
  await panel.click('#rename');
  await panel.locator('#tree .label', { hasText: 'Boats' }).waitFor();
  assert.ok(fs.existsSync(path.join(world.store, 'Trips', 'Boats')));
  assert.ok(!fs.existsSync(path.join(world.store, 'Trips', 'Ferries')));
});

test('a click on a note opens it in a new tab', async () => {
  const opened = world.context.waitForEvent('page');
  await row('Harbour').click();
  const tab = await opened;
  await tab.waitForLoadState();
  assert.equal(new URL(tab.url()).protocol, 'file:');
  assert.match(await tab.evaluate(() => document.body.innerText), /Harbour/);
  await tab.close();
});

test('HTML dropped on a folder becomes a note in that folder', async () => {
  const dropping = panel.evaluate(() => {
    const target = [...document.querySelectorAll('#tree .label')].find((l) => l.textContent === 'Boats');
    const data = new DataTransfer();
    data.setData('text/html', '<p>Dropped <b>timetable</b> of the ferries</p>');
    data.setData('text/plain', 'Dropped timetable of the ferries');
    data.setData('text/uri-list', 'https://example.org/ferries');
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  await Promise.all([dropping, world.answerDialog(/^Choose folder to save to/, ['Return'])]);
  const folder = path.join(world.store, 'Trips', 'Boats');
  const until = Date.now() + 10000;
  while (world.notes('Trips/Boats').length === 0 && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
  const notes = world.notes('Trips/Boats');
  assert.equal(notes.length, 1, `a note in ${folder}`);
  const html = fs.readFileSync(notes[0], 'utf8');
  assert.match(html, /Dropped <b>timetable<\/b>/i);
  assert.match(html, /https:\/\/example\.org\/ferries/);
});

test('dragging a note onto a folder moves the note file there', async () => {
  await panel.evaluate(() => {
    const label = (text) => [...document.querySelectorAll('#tree .label')].find((l) => l.textContent === text);
    const data = new DataTransfer();
    label('Harbour').dispatchEvent(new DragEvent('dragstart', { dataTransfer: data, bubbles: true }));
    label('Inbox').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  const moved = path.join(world.store, 'Inbox', 'Harbour.html');
  const until = Date.now() + 10000;
  while (!fs.existsSync(moved) && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
  assert.ok(fs.existsSync(moved));
  assert.ok(!fs.existsSync(path.join(world.store, 'Trips', 'Harbour.html')));
});

test('Report on a folder shows its notes in a new tab', async () => {
  await row('Boats').click(); // focuses the folder of the dropped note
  const opened = world.context.waitForEvent('page');
  await panel.click('#report');
  const tab = await opened;
  await tab.waitForLoadState();
  assert.match(tab.url(), /tmprep\d*\.html$/);
  assert.match(await tab.evaluate(() => document.body.innerText), /Dropped timetable/);
  await tab.close();
});
