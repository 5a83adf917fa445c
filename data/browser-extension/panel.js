// The side panel: the notes tree as the host's tree model holds it. Node names and hints come from
// the user's notes and are only ever inserted as text.
const panelHost = new VellumryHost();
const treeElement = document.getElementById('tree');
const statusElement = document.getElementById('status');
const ICONS = ['icons/folder-closed.svg', 'icons/folder-open.svg', 'icons/note.svg'];
let focused = -1;

// The active tab of the window this panel belongs to.
async function activeTab() {
  const [tab] = await chrome.tabs.query({ active: true, currentWindow: true });
  return tab;
}

// Sends a tree request with the active tab's page; carries out what the answer asks and shows the tree.
async function treeRequest(op, members = {}, changes = false) {
  const tab = await activeTab();
  const page = await pageFacts(tab);
  const answer = await panelHost.request({ type: 'tree', op, ...members, page });
  await carryOut(answer, tab, changes);
  statusElement.textContent = answer.ok ? (answer.result.reason || '') : answer.error;
  if (answer.ok) render(answer.result.tree);
  return answer;
}
globalThis.vellumryTree = treeRequest;

function render(tree) {
  focused = tree.focused;
  const lists = new Map([[0, document.createElement('ul')]]);
  const items = new Map();
  for (const node of tree.nodes) {
    const li = document.createElement('li');
    li.setAttribute('role', 'treeitem');
    li.dataset.id = node.id;
    const row = document.createElement('div');
    row.className = 'row' + (node.id === focused ? ' focused' : '');
    row.title = node.hint;
    row.draggable = true;
    const twisty = document.createElement('span');
    twisty.className = 'twisty';
    twisty.textContent = node.folder && node.hasChildren ? (node.expanded ? '▾' : '▸') : '';
    const icon = document.createElement('img');
    icon.src = ICONS[node.image] || ICONS[2];
    icon.alt = '';
    const label = document.createElement('span');
    label.className = 'label';
    label.textContent = node.text;
    row.append(twisty, icon, label);
    li.append(row);
    if (node.folder) li.setAttribute('aria-expanded', String(node.expanded));
    items.set(node.id, { li, node });
    const parentList = lists.get(node.parent);
    if (parentList) parentList.append(li);
    if (node.expanded) {
      const children = document.createElement('ul');
      children.setAttribute('role', 'group');
      li.append(children);
      lists.set(node.id, children);
    }
  }
  treeElement.replaceChildren(...lists.get(0).children);
}

function nodeOf(event) {
  const li = event.target.closest('li[data-id]');
  return li ? Number(li.dataset.id) : null;
}

treeElement.addEventListener('click', (event) => {
  const id = nodeOf(event);
  if (id === null) return;
  const folder = event.target.closest('li').hasAttribute('aria-expanded');
  if (folder) {
    const expanded = event.target.closest('li').getAttribute('aria-expanded') === 'true';
    treeRequest(expanded ? 'collapse' : 'expand', { node: id }).then(() => treeRequest('select', { node: id }));
  } else {
    treeRequest('open', { node: id });
  }
});

// Drags inside the tree move nodes; drops from other tabs or programs become notes (mode 80).
treeElement.addEventListener('dragstart', (event) => {
  const id = nodeOf(event);
  if (id !== null) event.dataTransfer.setData('application/x-vellumry-node', String(id));
});
treeElement.addEventListener('dragover', (event) => {
  event.preventDefault();
  event.dataTransfer.dropEffect = event.dataTransfer.types.includes('application/x-vellumry-node') ? 'move' : 'copy';
});
treeElement.addEventListener('drop', async (event) => {
  event.preventDefault();
  const target = nodeOf(event);
  const data = event.dataTransfer;
  const moved = data.getData('application/x-vellumry-node');
  if (moved) {
    await treeRequest('move', { node: Number(moved), target: target ?? 0 }, true);
    return;
  }
  const members = await dropContent(data);
  if (target !== null) members.node = target;
  await treeRequest('drop', members, true);
});

// What a drop offers, as the host's drop target takes it: HTML, else text; a link's address and title.
async function dropContent(data) {
  let html = data.getData('text/html');
  const text = data.getData('text/plain');
  const uriList = data.getData('text/uri-list');
  const url = (uriList.split(/\r?\n/).find((line) => line && !line.startsWith('#')) || '');
  let title = '';
  if (!html && data.files && data.files.length > 0) {
    const file = data.files[0];
    title = file.name.replace(/\.[^.]*$/, '');
    const content = await file.text();
    html = /\.html?$/i.test(file.name) ? content : escapeText(content);
  } else if (!html && url && !url.startsWith('file:')) {
    title = text && text !== url ? text : url;
    const link = document.createElement('a');
    link.href = url;
    link.textContent = title;
    html = link.outerHTML;
  } else if (!html) {
    html = escapeText(text);
  }
  if (!title) title = (text || '').split('\n')[0].slice(0, 60);
  return { html, url: url.startsWith('file:') ? '' : url, title };
}

function escapeText(text) {
  const holder = document.createElement('div');
  holder.textContent = text;
  return holder.innerHTML.replace(/\n/g, '<br>');
}

document.getElementById('refresh').addEventListener('click', () => treeRequest('refresh'));
document.getElementById('report').addEventListener('click', () => treeRequest('report', { node: Math.max(focused, 0) }));
// The tree's "Save Selection": the active tab's selection into the focused folder.
document.getElementById('capture').addEventListener('click', () =>
  treeRequest('capture', { node: Math.max(focused, 0), tag: 10 }, true),
);
document.getElementById('search').addEventListener('click', () => treeRequest('search', {}, true));
// A right-click focuses the node, so the menu's commands act on it.
treeElement.addEventListener('contextmenu', (event) => {
  const id = nodeOf(event);
  if (id !== null) treeRequest('select', { node: id });
});
document.getElementById('rename').addEventListener('click', async () => {
  const row = treeElement.querySelector('.row.focused .label');
  if (!row) return;
  const name = prompt('New name', row.textContent);
  if (name) await treeRequest('rename', { node: focused, text: name }, true);
});
document.getElementById('delete').addEventListener('click', () => {
  if (focused > 0) treeRequest('delete', { node: focused }, true);
});

chrome.runtime.onMessage.addListener((message) => {
  if (message && message.type === 'vellumry-changed') treeRequest('refresh');
});

treeRequest('load');
