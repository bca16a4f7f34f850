// The live session page in Debian's chromium at 1280x800, against the real
// programs: corvane-replay writes two Mythic+ keys, corvane-agent uploads
// them to corvane-devserver, and the page must draw the night (a band per
// key, a bar per boss pull, the kills and the wipes, the deaths) as the
// replay wrote it, with the tables below the picture; follow the log as it
// grows without reloading or losing the reader's place; and load nothing from
// elsewhere. The approval page is drawn too. Screenshots are kept.
// Usage: node session_page_test.mjs DEVSERVER AGENT REPLAY ARTEFACT_FOLDER
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { launchChromium } from './chromium.mjs';

const [devserver, agent, replay, artefacts] = process.argv.slice(2);
if (!artefacts) throw new Error('usage: session_page_test.mjs DEVSERVER AGENT REPLAY ARTEFACT_FOLDER');
fs.mkdirSync(artefacts, { recursive: true });

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-session-page-'));
const logs = path.join(work, 'World of Warcraft', '_retail_', 'Logs');
fs.mkdirSync(logs, { recursive: true });
const children = [];
let context;
let page;
let server;
let livePage;
const outside = [];
const problems = [];

// A program started for the test, its output's lines offered to wanted().
function start(program, args, env = {}) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  child.lines = [];
  for (const stream of [child.stdout, child.stderr]) {
    readline.createInterface({ input: stream }).on('line', (line) => child.lines.push(line));
  }
  return child;
}

async function waitFor(what, check, seconds = 60) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

async function startServer(args) {
  const child = start(devserver, ['--listen', '127.0.0.1:0', '--poll-interval', '1', ...args]);
  const line = await waitFor('the devserver to listen', () => child.lines.find((l) => l.includes('listening on')), 30);
  return { child, address: line.match(/http:\/\/\S+/)[0] };
}

// What the replay wrote, counted from the log itself.
function countLog() {
  const name = fs.readdirSync(logs).find((n) => n.startsWith('WoWCombatLog'));
  const text = fs.readFileSync(path.join(logs, name), 'utf8');
  const counts = { keys: 0, pulls: 0, kills: 0, wipes: 0, deaths: 0, bytes: Buffer.byteLength(text) };
  for (const line of text.split('\n')) {
    const event = line.slice(line.indexOf('  ') + 2);
    if (event.startsWith('CHALLENGE_MODE_START,')) counts.keys += 1;
    if (event.startsWith('ENCOUNTER_START,')) counts.pulls += 1;
    if (event.startsWith('ENCOUNTER_END,')) counts[event.split(',').at(-2) === '1' ? 'kills' : 'wipes'] += 1;
    if (event.startsWith('UNIT_DIED,') && event.includes(',Player-')) counts.deaths += 1;
  }
  return counts;
}

const drawn = () => page.evaluate(() => {
  const all = (selector) => document.querySelectorAll(`svg.night ${selector}`).length;
  return {
    keys: all('g.key'), completed: all('g.key.completed'), pulls: all('g.pull'), kills: all('g.pull.kill'),
    wipes: all('g.pull.wipe'), deaths: all('g.death'),
  };
});

before(async () => {
  server = await startServer(['--auto-approve', '--data', path.join(work, 'server')]);
  livePage = await waitFor('the live page\'s address',
    () => server.child.lines.map((l) => l.match(/live session page of .*: (\S+)/)).find(Boolean)?.[1]);
  // Two keys written before the agent starts, as fast as the disk takes them.
  execFileSync(replay, [logs, '--start', '2026-12-14T20:15:00', '--speed', '0', '--quiet', 'key', '4000', 'key', '4000']);
  const env = { CORVANE_CONFIG_DIR: path.join(work, 'config'), CORVANE_SERVER: server.address };
  execFileSync(agent, ['folder', logs], { env: { ...process.env, ...env } });
  execFileSync(agent, ['login', '--no-browser'], { env: { ...process.env, ...env }, timeout: 60_000 });
  start(agent, ['run'], env);

  context = await launchChromium('corvane-session-browser-', { width: 1280, height: 800 });
  const origin = new URL(server.address).origin;
  context.on('request', (request) => {
    if (new URL(request.url()).origin !== origin) outside.push(request.url());
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (m) => { if (/Refused|violat/i.test(m.text())) problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
});

after(async () => {
  if (context) await context.close();
  for (const child of children) child.kill('SIGTERM');
  await Promise.all(children.map((child) => (child.exitCode === null ? new Promise((r) => child.on('exit', r)) : 0)));
  fs.rmSync(work, { recursive: true, force: true });
});

test('the picture shows every key and boss pull the replay wrote, kills and wipes, with the tables below', async () => {
  const written = countLog();
  assert.equal(written.keys, 2);
  assert.ok(written.kills > 0 && written.wipes > 0, 'the replay wrote a kill and a wipe');
  await page.goto(livePage);
  // The page follows the upload by itself until the processor holds the whole log.
  await waitFor('the page to show the whole log', async () => {
    const now = await drawn();
    return now.pulls === written.pulls && now.completed === written.keys;
  }, 120);
  assert.deepEqual(await drawn(), {
    keys: written.keys, completed: written.keys, pulls: written.pulls, kills: written.kills, wipes: written.wipes,
    deaths: written.deaths,
  });
  // The picture fits the window's width, and the tables stand below it.
  const box = await page.$eval('svg.night', (svg) => svg.getBoundingClientRect().toJSON());
  assert.ok(box.width >= 1000 && box.right <= 1280, `the picture is ${box.width} wide, to ${box.right}`);
  const tableTop = await page.$eval('table', (table) => table.getBoundingClientRect().top);
  assert.ok(tableTop > box.bottom, 'the tables come after the picture');
  // Words a person reads on it: the dungeons and their results against the timer.
  const words = await page.$eval('svg.night', (svg) => svg.textContent);
  assert.match(words, /\+\d+ — completed \d+:\d\d, in time, \d+:\d\d to spare/);
  assert.match(words, / — wipe \d+:\d\d/);
  assert.match(words, / — kill \d+:\d\d/);
  await page.screenshot({ path: path.join(artefacts, 'session-page.png') });
  await page.screenshot({ path: path.join(artefacts, 'session-page-whole.png'), fullPage: true });
  assert.deepEqual(outside, [], 'nothing is loaded from elsewhere');
  assert.deepEqual(problems, [], 'no script error and no policy violation');
});

test('while the log grows the picture follows it in place, keeping the reader where they were', async () => {
  const before = await drawn();
  await page.evaluate(() => { window.__samePage = true; });
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  assert.ok(height > 800, `the page is taller than the window (${height})`);
  await page.evaluate(() => window.scrollTo(0, 240));
  // The game goes on in the same log: another boss fight.
  execFileSync(replay, [logs, '--carry-on', '--speed', '0', '--quiet', 'boss', '300']);
  await waitFor('the new pull on the page', async () => (await drawn()).pulls === before.pulls + 1, 60);
  assert.deepEqual(await drawn(), { ...before, pulls: before.pulls + 1, kills: before.kills + 1 });
  assert.equal(await page.evaluate(() => window.__samePage), true, 'the page was not loaded again');
  assert.equal(await page.evaluate(() => window.scrollY), 240);
  await page.screenshot({ path: path.join(artefacts, 'session-page-grown.png') });
  assert.deepEqual(problems, []);
});

test('the approval page shows the code large, the device and what approving does', async () => {
  const asking = await startServer([]);
  const answer = await fetch(`${asking.address}/v1/agent/login`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ device_name: 'Brenna\'s Deck' }),
  });
  const { user_code: code } = await answer.json();
  await page.goto(`${asking.address}/device?user_code=${code}`);
  const shown = await page.$eval('.code', (el) => ({
    text: el.textContent, size: parseFloat(getComputedStyle(el).fontSize), box: el.getBoundingClientRect().toJSON(),
  }));
  assert.equal(shown.text, code);
  assert.ok(shown.size >= 40, `the code is ${shown.size}px high`);
  assert.ok(shown.box.bottom < 800, 'the code is in the first screen');
  const text = await page.textContent('main');
  assert.match(text, /The Corvane agent on Brenna's Deck asks to sign in/);
  assert.match(text, /Approving signs that agent in to this account/);
  const approve = await page.$eval('button[value=approve]', (b) => b.getBoundingClientRect().bottom);
  assert.ok(approve < 800, 'Approve is in the first screen');
  await page.screenshot({ path: path.join(artefacts, 'approval-page.png') });
  assert.deepEqual(problems, []);
});
