// The extension's background: the page context-menu entry, the toolbar button with its menu, and the
// relay between tabs and quinotes-host. Every menu click ends in onVellumryMenu.
if (typeof VellumryHost === 'undefined') importScripts('host.js', 'page.js');

const host = new VellumryHost();
const menus = chrome.contextMenus || browser.menus;

const BAND_ACTIONS = {
  'band-empty': 'empty',
  'band-selection': 'selection',
  'band-clipboard': 'clipboard',
  'band-images': 'images',
  'band-page': 'page',
  'band-confirm': 'confirm',
  'band-folders': 'folders',
  'band-show': 'show',
};
// Items that need a page the extension can read.
const PAGE_ITEMS = ['band-selection', 'band-images', 'band-page'];

async function updateBand(state) {
  if (!state) {
    const answer = await host.request({ type: 'band', action: 'state' });
    if (!answer.ok) return;
    state = answer.result;
  }
  await chrome.action.setTitle({ title: state.hint });
  await menus.update('band-confirm', { checked: !!state.confirm });
}

async function showPageItems(tab) {
  const visible = !!tab && readable(tab.url);
  for (const id of PAGE_ITEMS) await menus.update(id, { visible }).catch(() => {});
}

// The one handler of every menu item (info and tab as contextMenus.onClicked gives them).
async function onVellumryMenu(info, tab) {
  if (info.menuItemId === 'add-to-vellumry') {
    // As the script page did: ZelnoteAdd.Capture with the document of the page.
    const page = await pageFacts(tab);
    const answer = await host.request({
      type: 'call',
      progid: 'ZelnotesLib.ZelnoteAdd',
      member: 'Capture',
      args: page ? [{ document: true }] : [],
      page,
    });
    return carryOut(answer, tab, true);
  }
  const action = BAND_ACTIONS[info.menuItemId];
  if (!action) return { ok: false, error: 'unknown menu item' };
  const page = PAGE_ITEMS.includes(info.menuItemId) || action === 'empty' || action === 'show'
    ? await pageFacts(tab) : null;
  const answer = await host.request({ type: 'band', action, page });
  await carryOut(answer, tab, !['confirm', 'show'].includes(action));
  if (action === 'confirm' && answer.ok) await updateBand(answer.result);
  else await updateBand();
  return answer;
}
globalThis.onVellumryMenu = onVellumryMenu;
globalThis.vellumryHost = host;

function createMenus() {
  menus.removeAll(() => {
    menus.create({ id: 'add-to-vellumry', title: 'Add to Vellumry', contexts: ['page', 'selection', 'link', 'image'] });
    // The toolbar button's menu; the browser shows six items at its top level.
    menus.create({ id: 'band-empty', title: 'Empty', contexts: ['action'] });
    menus.create({ id: 'band-selection', title: 'Selection', contexts: ['action'] });
    menus.create({ id: 'band-clipboard', title: 'Clipboard', contexts: ['action'] });
    menus.create({ id: 'band-images', title: 'All Images', contexts: ['action'] });
    menus.create({ id: 'band-page', title: 'Entire Page', contexts: ['action'] });
    menus.create({ id: 'band-more', title: 'Folders', contexts: ['action'] });
    menus.create({ id: 'band-confirm', parentId: 'band-more', title: 'Visible Save Dialog', type: 'checkbox', contexts: ['action'] });
    menus.create({ id: 'band-sep', parentId: 'band-more', type: 'separator', contexts: ['action'] });
    menus.create({ id: 'band-folders', parentId: 'band-more', title: 'Manage Folders', contexts: ['action'] });
    menus.create({ id: 'band-show', parentId: 'band-more', title: 'Show Default Folder', contexts: ['action'] });
  });
}

chrome.runtime.onInstalled.addListener(() => {
  createMenus();
  updateBand().catch(() => {});
});
chrome.runtime.onStartup.addListener(() => updateBand().catch(() => {}));
menus.onClicked.addListener((info, tab) => {
  onVellumryMenu(info, tab).catch((e) => console.warn('Vellumry:', e));
});
// A left click on the button: the default folder's report.
chrome.action.onClicked.addListener((tab) => {
  onVellumryMenu({ menuItemId: 'band-show' }, tab).catch((e) => console.warn('Vellumry:', e));
});
chrome.tabs.onActivated.addListener(({ tabId }) => chrome.tabs.get(tabId).then(showPageItems).catch(() => {}));
chrome.tabs.onUpdated.addListener((tabId, change, tab) => {
  if (change.url && tab.active) showPageItems(tab);
});
