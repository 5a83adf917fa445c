// Functions that run inside the tab (chrome.scripting.executeScript with func): they must not
// use anything from this file's scope.

// The facts of the page the host's document stands for. Links and pictures of the selection are made
// absolute, as the browser's own selection HTML would give them.
function vellumryPageFacts() {
  const absolute = (root) => {
    root.querySelectorAll('[href]').forEach((e) => {
      if (e.href && typeof e.href === 'string') e.setAttribute('href', e.href);
    });
    root.querySelectorAll('[src]').forEach((e) => {
      if (e.src) e.setAttribute('src', e.src);
    });
  };
  const linked = (elements, attribute) =>
    Array.from(elements)
      .filter((e) => e[attribute])
      .map((e) => ({ url: String(e[attribute]), outerHtml: e.outerHTML }));
  let selectionHtml = '';
  let selectionText = '';
  const selection = window.getSelection();
  if (selection && selection.rangeCount > 0 && !selection.isCollapsed) {
    const holder = document.createElement('div');
    for (let i = 0; i < selection.rangeCount; ++i) holder.appendChild(selection.getRangeAt(i).cloneContents());
    absolute(holder);
    selectionHtml = holder.innerHTML;
    selectionText = selection.toString();
  }
  // The head's style sheets; the host turns them into the markup every document gives.
  const headStyles = [];
  for (const e of document.head ? document.head.children : []) {
    const tag = e.tagName.toLowerCase();
    if (tag === 'style') headStyles.push({ style: e.outerHTML });
    else if (tag === 'link' && e.getAttribute('href'))
      headStyles.push({ rel: e.getAttribute('rel') || '', href: String(e.href), media: e.getAttribute('media') || '' });
  }
  const body = document.body;
  return {
    url: location.href,
    title: document.title,
    charset: document.characterSet || '',
    selectionHtml,
    selectionText,
    bodyHtml: body ? body.innerHTML : '',
    bodyText: body ? body.innerText : '',
    images: linked(document.images, 'src'),
    links: linked(document.links, 'href'),
    imageInputs: linked(document.querySelectorAll('input[type=image]'), 'src'),
    imgCount: document.getElementsByTagName('img').length,
    headStyles,
  };
}

// Runs the page commands the host sent back: marking colours, clearing the selection, select all.
function vellumryRunCommands(commands) {
  const colour = (command, argument) => {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return false;
    const wasOn = document.designMode === 'on';
    if (!wasOn) document.designMode = 'on';
    document.execCommand('styleWithCSS', false, true);
    const done = document.execCommand(command, false, '#' + argument);
    if (!wasOn) document.designMode = 'off';
    return done;
  };
  const results = [];
  for (const { command, argument } of commands) {
    if (command === 55) results.push(colour('foreColor', argument));
    else if (command === 51) results.push(colour('hiliteColor', argument));
    else if (command === 2007) {
      const selection = window.getSelection();
      if (selection) selection.removeAllRanges();
      results.push(true);
    } else if (command === 31) {
      if (document.body) window.getSelection().selectAllChildren(document.body);
      results.push(!!document.body);
    } else results.push(false);
  }
  return results;
}
