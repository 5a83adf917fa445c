// A picture of the extension's side panel over sample notes: node sidepanel-screenshot.mjs OUT.png
// (run by scripts/screenshot sidepanel).
import fs from 'node:fs';
import path from 'node:path';
import { World } from './support.mjs';

const out = process.argv[2];
const world = new World();
await world.start();
try {
  const notes = {
    'Trips/Ferries': ['Northern route', 'Winter timetable'],
    'Trips': ['Harbour map'],
    'Recipes': ['Rye bread'],
    'Inbox': ['Reading list'],
  };
  for (const [folder, titles] of Object.entries(notes)) {
    fs.mkdirSync(path.join(world.store, folder), { recursive: true });
    for (const title of titles)
      fs.writeFileSync(path.join(world.store, folder, `${title}.html`), `<html><head><title>${title}</title></head><body><p>${title}</p></body></html>`);
  }
  const panel = await world.context.newPage();
  await panel.setViewportSize({ width: 320, height: 420 });
  await panel.goto(`chrome-extension://${world.extensionId}/panel.html`);
  await panel.locator('#tree li').first().waitFor();
  for (const name of ['Trips', 'Ferries']) {
    await panel.locator('#tree .row', { has: panel.locator('.label', { hasText: new RegExp(`^${name}$`) }) }).click();
    await panel.waitForTimeout(200);
  }
  await panel.screenshot({ path: out });
  console.log(out);
} finally {
  await world.stop();
}
