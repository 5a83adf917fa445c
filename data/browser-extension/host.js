// The connection to quinotes-host, the native program behind the extension, and what the pages of
// the extension share around it. One port per page that uses it; requests are answered in order,
// each by the answer with its id.
const VELLUMRY_HOST = 'org.vellumry.host';

class VellumryHost {
  constructor() {
    this.port = null;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
  }

  connect() {
    if (this.port) return this.port;
    const port = chrome.runtime.connectNative(VELLUMRY_HOST);
    port.onMessage.addListener((message) => {
      // The host answers in order; an answer it could not give an id (the request was unreadable)
      // belongs to the oldest request waiting.
      let id = message ? message.id : undefined;
      if (id === null && 'ok' in message) id = this.pending.keys().next().value;
      const waiting = id !== undefined ? this.pending.get(id) : undefined;
      if (waiting) {
        this.pending.delete(id);
        waiting.resolve(message);
      } else {
        for (const listener of this.listeners) listener(message);
      }
    });
    port.onDisconnect.addListener(() => {
      const why = (chrome.runtime.lastError && chrome.runtime.lastError.message) || 'the host ended';
      this.port = null;
      for (const waiting of this.pending.values()) waiting.resolve({ ok: false, error: why });
      this.pending.clear();
    });
    this.port = port;
    // Firefox does not let an extension open file: addresses in its tabs; the host opens them then.
    const fileTabs = !navigator.userAgent.includes('Firefox/');
    this.request({ type: 'hello', fileTabs });
    return port;
  }

  // Sends a request (an object without id); resolves with the answer.
  request(message) {
    const port = this.connect();
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, { resolve });
      try {
        port.postMessage({ ...message, id });
      } catch (e) {
        this.pending.delete(id);
        resolve({ ok: false, error: String(e) });
      }
    });
  }

  // Messages the host sends without being asked, and answers nobody waits for.
  onMessage(listener) {
    this.listeners.push(listener);
  }
}

function readable(url) {
  return typeof url === 'string' && /^(https?|file):/.test(url);
}

// The facts of the tab's top frame, or null for a page the extension cannot read.
async function pageFacts(tab) {
  if (!tab || !readable(tab.url || tab.pendingUrl || 'http:')) return null;
  try {
    const [frame] = await chrome.scripting.executeScript({
      target: { tabId: tab.id, frameIds: [0] },
      func: vellumryPageFacts,
    });
    return frame ? frame.result : null;
  } catch (e) {
    return null;
  }
}

// What an answer asks of the browser: page commands in the tab, addresses to open.
// changed: the request may have changed the store, so every open tree refreshes.
async function carryOut(answer, tab, changed = false) {
  if (answer.exec && tab) {
    try {
      await chrome.scripting.executeScript({
        target: { tabId: tab.id, frameIds: [0] },
        func: vellumryRunCommands,
        args: [answer.exec],
      });
    } catch (e) {
      console.warn('Vellumry: page commands', e);
    }
  }
  for (const open of answer.open || []) {
    const where = tab ? { windowId: tab.windowId } : {};
    if (open.newTab || !tab) await chrome.tabs.create({ url: open.url, ...where });
    else await chrome.tabs.update(tab.id, { url: open.url });
  }
  if (changed && answer.ok) chrome.runtime.sendMessage({ type: 'vellumry-changed' }).catch(() => {});
  return answer;
}

