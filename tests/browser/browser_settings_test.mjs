// The settings page as corvane-tray serves it to the player's browser, in
// Debian's chromium: the page at the address the tray opened shows every
// section, a change made on it reaches settings.json, the sign-in starts
// from it, a second tab is told the settings are open elsewhere, and Done
// closes the port. Keeps a picture of each section and the first paint,
// counted from the click on "Settings…".
// Usage: node browser_settings_test.mjs ADDRESS CLICKED_AT_MS SETTINGS_JSON OPENED_TXT ARTEFACTS
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium } from './chromium.mjs';

const [address, clickedAt, settingsFile, openedFile, artefacts] = process.argv.slice(2);
if (!artefacts) throw new Error('usage: browser_settings_test.mjs ADDRESS CLICKED_AT_MS SETTINGS_JSON OPENED_TXT ARTEFACTS');
fs.mkdirSync(artefacts, { recursive: true });
const origin = new URL(address).origin;

let context;
let page;
const outside = [];
const problems = [];

const until = async (what, probe, patience = 30000) => {
  const end = Date.now() + patience;
  for (;;) {
    const got = await probe();
    if (got) return got;
    if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
};

before(async () => {
  context = await launchChromium('corvane-browser-', { width: 1280, height: 800 });
  context.on('request', (r) => { if (new URL(r.url()).origin !== origin) outside.push(r.url()); });
  page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (m) => { if (/Refused|violat/i.test(m.text())) problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
});

after(async () => {
  if (context) await context.close();
});

test('the page the tray opened draws every section', async () => {
  // The click's time includes starting this browser; a player's is usually running already.
  const goneAt = Date.now();
  await page.goto(address);
  await page.waitForSelector('#sections section.panel');
  const painted = Date.now() - Number(clickedAt);
  const loaded = Date.now() - goneAt;
  const text = `${painted} ms from "Settings…" to the first view drawn (chromium's start included); `
    + `${loaded} ms from the address to the first view\n`;
  fs.writeFileSync(path.join(artefacts, 'first-paint.txt'), text);
  console.log(`first paint: ${text}`);
  const ids = await page.$$eval('#sections section.panel', (nodes) => nodes.map((n) => n.id));
  for (const id of ['section-account', 'section-folder', 'section-addon', 'section-archive', 'section-upload']) {
    assert.ok(ids.includes(id), `${id} in ${ids}`);
  }
  await page.screenshot({ path: path.join(artefacts, 'page.png'), fullPage: false });
  for (const id of ids) await page.locator('#' + id).screenshot({ path: path.join(artefacts, `${id}.png`) });
  assert.deepEqual(problems, [], 'nothing breaks the page\'s policy');
  assert.deepEqual(outside, [], 'nothing outside the page is asked for');
});

test('a second tab is told the settings are open elsewhere', async () => {
  const second = await context.newPage();
  await second.goto(address);
  await second.waitForFunction(() => !document.getElementById('notice').hidden);
  assert.match(await second.textContent('#notice'), /open in another tab or window/);
  assert.equal(await second.locator('#sections section').count(), 0);
  await second.screenshot({ path: path.join(artefacts, 'second-tab.png') });
  await second.close();
});

test('a change made on the page reaches settings.json', async () => {
  const turnOn = page.locator('#section-archive [data-key=\'{"kind":"setArchiving","on":true}\']');
  await turnOn.click();
  const settings = await until('archiving in settings.json', () => {
    const kept = JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
    return kept.archive_after_minutes !== undefined ? kept : null;
  });
  assert.ok(settings.archive_after_minutes > 0);
  await page.waitForSelector('#section-archive [data-key=\'{"kind":"setArchiving","on":false}\']');
  await page.locator('#section-archive').screenshot({ path: path.join(artefacts, 'section-archive-on.png') });
});

test('the sign-in starts from the page', async () => {
  await page.locator('[data-key=\'{"kind":"signIn"}\']').first().click();
  await until('the approval page to be opened', () => fs.readFileSync(openedFile, 'utf8').includes('device'));
  await page.waitForSelector('[data-key=\'{"kind":"signOut"}\']', { timeout: 60000 });
  await page.locator('#section-account').screenshot({ path: path.join(artefacts, 'section-account-signed-in.png') });
});

test('Done closes the port', async () => {
  await page.locator('#done button').click();
  await page.waitForFunction(() => /closed/.test(document.getElementById('notice').textContent));
  await page.screenshot({ path: path.join(artefacts, 'done.png') });
  await until('the port to close', async () => {
    try {
      await fetch(address);
      return false;
    } catch {
      return true;
    }
  });
});
