// The two client scripts in a real browser, loaded from the running
// service's script port by a page, talking to its command port.
// Usage (inside tests/netns-run): node scripts_test.js <cardgate> <fakeusb dir>
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [cardgate, fakeusbDir] = process.argv.slice(2);
const S = '\uFFFA';
const PAGE_PORT = 8080;
const SCRIPTS = { callback: 'KIVOCloudRFIDReader.js', promise: 'KIVOCloudRFIDReaderAsync.js' };
// Header values of a fresh reader object, FunctionID not included.
const INITIAL_HEADER = ['1', '0', '1', '0', 'FFFFFFFFFFFF', '0', '0', '1', '0', '0', '0', '0', '', '0'];
// The UID of the promise script's first request while the page's UID is 0.
const FIRST_CALL_UID = -2147483648;
// The header a script sends on the initial properties in the request that is
// its `n`th while the page's UID is 0 (counted from 0).
function initialHeader(kind, n = 0) {
  return kind === 'promise' ? INITIAL_HEADER.with(1, String(FIRST_CALL_UID + n)) : INITIAL_HEADER;
}
// How long to wait for what a working service and page do at once: a bound
// that stops a broken one, wide enough for a sanitizer build on a busy machine.
const GENEROUS_MS = 30000;
// The card of the scene, as the README describes it.
const CARD = 'mifare1k uid=01020304 block.4=00112233445566778899aabbccddeeff';

let service, pageServer, browser, tmp;

// The README's promise-style page, exactly as written there: the indented
// block that loads the promise script.
function readmePromiseExample() {
  const readme = fs.readFileSync(path.join(__dirname, '..', '..', 'README.md'), 'utf8');
  const block = readme.split('\n\n').find((b) => b.startsWith('    ') && b.includes(`/${SCRIPTS.promise}"></script>`));
  assert.ok(block, 'the README has no promise example');
  return block.split('\n').map((line) => line.replace(/^ {4}/, '')).join('\n');
}

function waitForPort(port) {
  return new Promise((resolve, reject) => {
    const deadline = Date.now() + GENEROUS_MS;
    const attempt = () => {
      const s = net.connect(port, '127.0.0.1');
      s.on('connect', () => { s.destroy(); resolve(); });
      s.on('error', () => {
        s.destroy();
        if (Date.now() > deadline) reject(new Error(`port ${port} never opened`));
        else setTimeout(attempt, 20);
      });
    };
    attempt();
  });
}

function controlPath() {
  return path.join(tmp, 'control');
}

// Runs one command on the emulator inside the service: its answer lines.
function control(command) {
  return new Promise((resolve, reject) => {
    const s = net.connect(controlPath());
    let text = '';
    s.setEncoding('utf8');
    s.setTimeout(GENEROUS_MS, () => { s.destroy(); reject(new Error(`${command}: no answer`)); });
    s.on('error', reject);
    s.on('connect', () => s.write(command + '\n'));
    s.on('data', (d) => {
      text += d;
      const lines = text.split('\n');
      const last = lines.at(-2);
      if (!text.endsWith('\n') || !(last === 'ok' || last.startsWith('error'))) return;
      s.destroy();
      if (last === 'ok') resolve(lines.slice(0, -2));
      else reject(new Error(`${command}: ${last}`));
    });
  });
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'cardgate-browser-'));
  const runtime = path.join(tmp, 'run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const scenario = path.join(tmp, 'scenario');
  fs.writeFileSync(scenario, `reader add hf 1\nplace hf 0 ${CARD}\n`);
  service = spawn(cardgate, ['-e'], {
    stdio: 'ignore',
    env: { ...process.env, XDG_RUNTIME_DIR: runtime, HOME: tmp, FAKEUSB_SCENARIO: scenario,
           FAKEUSB_CONTROL: controlPath(), LD_LIBRARY_PATH: fakeusbDir },
  });
  // Node's own 16 KiB would refuse the page of the large cookies' test.
  pageServer = http.createServer({ maxHeaderSize: 64 * 1024 }, (req, res) => {
    if (req.url === '/readme-promise.html') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(readmePromiseExample());
      return;
    }
    const kind = req.url.slice(1).replace('.html', '');
    if (!SCRIPTS[kind]) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><html><head>
<script src="http://127.0.0.1:8008/${SCRIPTS[kind]}"></script></head><body></body></html>`);
  });
  await new Promise((r) => pageServer.listen(PAGE_PORT, '127.0.0.1', r));
  await waitForPort(8008);
  await waitForPort(8009);
  // launch() gives the browser a fresh temporary profile directory of its own.
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--no-first-run'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (pageServer) pageServer.close();
  if (service) service.kill('SIGTERM');
  fs.rmSync(tmp, { recursive: true, force: true });
});

// A fresh page that has loaded one script; `sent` collects the text of
// every WebSocket message the page sends.
async function openPage(kind, setup) {
  const context = await browser.newContext();
  const page = await context.newPage();
  if (setup) await setup(page);
  const sent = [];
  page.on('websocket', (ws) => ws.on('framesent', (f) => sent.push(String(f.payload))));
  await page.goto(`http://127.0.0.1:${PAGE_PORT}/${kind}.html`);
  assert.equal(await page.evaluate(() => typeof KIVORFIDReader), 'object', 'the served script did not run');
  return { page, sent, close: () => context.close() };
}

test('callback style: the automatic Ver fills Version and every handler gets each reply', async () => {
  const { page, close } = await openPage('callback');
  const before = await page.evaluate(() => {
    window.reader = KIVORFIDReader.createNew();
    window.seen = [];
    reader.onResult((r) => seen.push(['first', r.FunctionID, r.Result, r.strData, r.type, r.target !== undefined]));
    reader.onResult((r) => seen.push(['second', r.FunctionID]));
    return [reader.Version, reader.Connected(), reader.TryConnect()];
  });
  assert.deepEqual(before, ['', false, true]);
  await page.waitForFunction(() => reader.Version !== '');
  const [version, connected, seen] = await page.evaluate(() => [reader.Version, reader.Connected(), seen]);
  assert.equal(connected, true);
  assert.match(version, /^\d+(\.\d+)+$/);
  assert.deepEqual(seen, [['first', 14, 1, version, 'Result', true], ['second', 14]]);

  // A card command's reply reaches the handlers too: block 4 of the card.
  await page.evaluate(() => { seen.length = 0; reader.M1ReadBlock(4, 0); });
  await page.waitForFunction(() => seen.length >= 2);
  const reply = await page.evaluate(() => seen[0]);
  assert.deepEqual(reply, ['first', 5, 1, '00112233445566778899aabbccddeeff', 'Result', true]);
  await close();
});

test('the request text of M1ReadBlock(4, 0) on the initial properties', async () => {
  for (const kind of ['callback', 'promise']) {
    const expected = 'M1ReadBlock:' + [...initialHeader(kind), '5'].join(S) + S + '4' + S + '0';
    const { page, sent, close } = await openPage(kind);
    await page.evaluate(() => { window.reader = KIVORFIDReader.createNew(); reader.TryConnect(); });
    await page.waitForFunction(() => reader.Connected());
    // Repeat is the callback script's to send; the promise script always sends 0.
    await page.evaluate(() => { reader.M1ReadBlock(4, 0); reader.Repeat = 1; });
    const deadline = Date.now() + GENEROUS_MS;
    while (!sent.some((m) => m.startsWith('M1ReadBlock')) && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(sent.filter((m) => m.startsWith('M1ReadBlock')), [expected], kind);
    if (kind === 'promise') {
      await page.evaluate(() => reader.Ver());
      const ver = sent.filter((m) => m.startsWith('Ver:')).pop();
      assert.equal(ver, 'Ver:' + [...initialHeader(kind, 1), '14'].join(S) + S);
    }
    await close();
  }
});

test('callback style: a Tick reply never reaches the page', async () => {
  const messages = [];
  // Stands in for the service so that it can answer a Tick; routes only
  // the connections of pages loaded after it is set.
  const { page, close } = await openPage('callback', (p) =>
    p.routeWebSocket('ws://127.0.0.1:8009/KIVORFIDReader', (ws) => {
      ws.onMessage((m) => {
        messages.push(String(m));
        const fid = String(m).split(S)[14];
        ws.send([fid, '1', '0', '1', '', 'v' + fid, '0'].join(S));
      });
    }));
  await page.evaluate(() => {
    window.reader = KIVORFIDReader.createNew();
    window.seen = [];
    reader.onResult((r) => seen.push(r.FunctionID));
    reader.TryConnect();
  });
  await page.waitForFunction(() => reader.Version === 'v14');
  await page.evaluate(() => { reader.Tick(); reader.Beep(1, 1, 1); });
  await page.waitForFunction(() => seen.includes(13));
  assert.deepEqual(await page.evaluate(() => seen), [14, 13]);
  assert.ok(messages.includes('Tick:' + [...INITIAL_HEADER, '15'].join(S) + S));
  await close();
});

test('callback style: a request made before the connection opens is dropped and a reconnect follows', async () => {
  const { page, sent, close } = await openPage('callback');
  const made = await page.evaluate(async () => {
    // A slow network: each connection opens only after 400 ms.
    const Real = window.WebSocket;
    window.made = 0;
    window.WebSocket = class extends Real {
      constructor(url) { super(url); window.made++; }
      set onopen(f) { super.onopen = (e) => setTimeout(() => f(e), 400); }
      get onopen() { return super.onopen; }
    };
    window.reader = KIVORFIDReader.createNew();
    window.seen = [];
    reader.onResult((r) => seen.push(r.FunctionID));
    reader.TryConnect();
    reader.M1ReadBlock(4, 0);
    await new Promise((r) => setTimeout(r, 250));
    return window.made;
  });
  assert.equal(made, 2, 'the dropped request should have started a new connection');
  await page.waitForFunction(() => reader.Version !== '');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(sent.filter((m) => m.startsWith('M1ReadBlock')).length, 0);
  assert.deepEqual(await page.evaluate(() => seen), [14]);
  await close();
});

test('callback style: Disconnect then TryConnect resumes sending', async () => {
  const { page, sent, close } = await openPage('callback');
  await page.evaluate(() => {
    window.reader = KIVORFIDReader.createNew();
    window.seen = [];
    reader.onResult((r) => seen.push(r.FunctionID));
    reader.TryConnect();
  });
  await page.waitForFunction(() => reader.Version !== '');
  await page.evaluate(() => reader.Disconnect());
  await page.waitForFunction(() => !reader.Connected());
  await page.evaluate(() => { seen.length = 0; reader.M1ReadBlock(4, 0); });
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(sent.filter((m) => m.startsWith('M1ReadBlock')).length, 0, 'sent while disconnected');
  await page.evaluate(() => reader.TryConnect());
  await page.waitForFunction(() => seen.includes(5) && seen.includes(14));
  await close();
});

test('promise style: replies, -98, -100 and the newest call taking only its own reply', async () => {
  const { page, sent, close } = await openPage('promise');
  const notConnected = await page.evaluate(async () => {
    window.reader = KIVORFIDReader.createNew();
    return reader.M1ReadBlock(4, 0);
  });
  assert.deepEqual(notConnected, { type: 'Result', FunctionID: 5, Result: -98, UID: 0, ReaderID: 0,
                                   CardNo: '', strData: '', ValData: 0 });
  assert.equal(sent.length, 0);

  await page.evaluate(() => reader.TryConnect());
  await page.waitForFunction(() => reader.Connected());
  const block = await page.evaluate(() => reader.M1ReadBlock(4, 0));
  assert.equal(block.type, 'Result');
  assert.equal(block.FunctionID, 5);
  assert.equal(block.Result, 1);
  assert.equal(block.strData, '00112233445566778899aabbccddeeff');
  const ver = await page.evaluate(async () => [await reader.Ver(), reader.Version]);
  assert.equal(ver[0].FunctionID, 14);
  assert.equal(ver[0].strData, ver[1]);

  // Type B card numbers get no reply from the service.
  const silent = await page.evaluate(() => reader.RequestTypeBCardNo());
  assert.deepEqual(silent, { type: 'Result', FunctionID: 1, Result: -100, UID: 0, ReaderID: 0,
                             CardNo: '', strData: '', ValData: 0 });

  // Two calls in flight: the newer call owns the connection's replies, and
  // the Ver reply is not its own, so neither call resolves with it.
  const [older, newer] = await page.evaluate(() => Promise.all([reader.Ver(), reader.RequestTypeBCardNo()]));
  assert.deepEqual([older.FunctionID, older.Result], [14, -100]);
  assert.deepEqual([newer.FunctionID, newer.Result], [1, -100]);
  await close();
});

// Keeps in the page each WebSocket it opens (`sockets`) and every message
// they send and receive, in order (`wire`).
function recordSockets() {
  const Native = window.WebSocket;
  window.sockets = [];
  window.wire = [];
  window.WebSocket = function (url) {
    const ws = new Native(url);
    const send = ws.send.bind(ws);
    ws.send = (m) => { wire.push({ sent: true, text: m }); send(m); };
    ws.addEventListener('message', (e) => wire.push({ sent: false, text: e.data }));
    sockets.push(ws);
    return ws;
  };
}

// Opens a promise-style page that records its sockets and connects a reader.
async function connectedPromisePage() {
  const opened = await openPage('promise', (p) => p.addInitScript(recordSockets));
  await opened.page.evaluate(() => { window.reader = KIVORFIDReader.createNew(); reader.TryConnect(); });
  await opened.page.waitForFunction(() => reader.Connected());
  return opened;
}

// A reply that is not the call's own must not resolve it, however it came:
// another command's with the call's UID (an NDEF_Read's further records), or
// the call's command with another UID (another call's, late). A page's own
// UID goes out as set; while it is 0 each call sends one of the script's and
// the page is shown its 0.
test('promise style: a call resolves only with the reply that echoes its command and UID', async () => {
  const { page, close } = await connectedPromisePage();
  const sentUIDs = [];
  for (const pageUID of [0, 7, 0]) {
    const [own, sentUID, echoed] = await page.evaluate(async (pageUID) => {
      const S = '\uFFFA';
      reader.UID = pageUID;
      wire.length = 0;
      const call = reader.M1ReadBlock(4, 0);
      const uid = Number(wire[0].text.split(S)[1]);
      for (const [fid, from] of [[54, uid], [5, uid + 1]]) {
        const late = [fid, 1, from, 0, '01020304', 'not this call\'s', 1].join(S);
        sockets.at(-1).onmessage(new MessageEvent('message', { data: late }));
      }
      const r = await call;
      return [r, uid, wire.filter((m) => !m.sent).map((m) => Number(m.text.split(S)[2]))];
    }, pageUID);
    assert.deepEqual([own.FunctionID, own.Result, own.UID, own.strData],
                     [5, 1, pageUID, '00112233445566778899aabbccddeeff'], `UID ${pageUID}`);
    assert.deepEqual(echoed, [sentUID], 'the service echoes the UID sent');
    sentUIDs.push(sentUID);
  }
  assert.deepEqual(sentUIDs, [FIRST_CALL_UID, 7, FIRST_CALL_UID + 1]);
  await close();
});

// Each call of a sequence, on a fresh reader object, meets a late reply of
// its command for every UID the service has answered the page with so far:
// it must resolve with its own reply all the same, showing the UID the
// service echoes for the page's. A page's UID within the script's own range
// once shared a UID with a call of the script's, in either order; and a UID
// in another form than plain digits was not compared at all.
const UID_SEQUENCES = {
  'page UID first': [[FIRST_CALL_UID, FIRST_CALL_UID], [0, 0]],
  'script UID first': [[0, 0], [FIRST_CALL_UID, FIRST_CALL_UID]],
  'UIDs in other forms': [['007', 7], ['abc', 0], [' -7\t', -7], ['\u3000+8\u2028', 8],
                          [` ${FIRST_CALL_UID + 1}`, FIRST_CALL_UID + 1]],
  'U+FEFF is no space to the service': [[9, 9], ['\uFEFF9', 0]],
};

test('promise style: whatever its UID, a call is never resolved by a reply to another', async () => {
  for (const [name, sequence] of Object.entries(UID_SEQUENCES)) {
    const { page, close } = await connectedPromisePage();
    for (const [pageUID, shown] of sequence) {
      const r = await page.evaluate(async (pageUID) => {
        const S = '\uFFFA';
        const answered = wire.filter((m) => !m.sent).map((m) => m.text.split(S)[2]);
        reader.UID = pageUID;
        const call = reader.M1ReadBlock(4, 0);
        for (const uid of answered)
          sockets.at(-1).onmessage(new MessageEvent('message', { data: [5, 1, uid, 0, '01020304', 'late', 1].join(S) }));
        return call;
      }, pageUID);
      assert.deepEqual([r.Result, r.strData, r.UID], [1, '00112233445566778899aabbccddeeff', shown],
                       `${name}: UID ${JSON.stringify(pageUID)}`);
    }
    await close();
  }
});

// The reader answers each frame late, so that a block read outlasts the
// script's 5 s and its reply comes while the next call of the same method
// waits: that call resolves with its own reply, or -100, never with the
// earlier call's block.
test('promise style: the late reply of a call that gave -100 does not resolve the next call', async () => {
  const B4 = '44'.repeat(16);
  const B5 = '55'.repeat(16);
  let opened;
  try {
    await control('remove hf 0');
    await control(`place hf 0 mifare1k uid=01020304 block.4=${B4} block.5=${B5}`);
    opened = await connectedPromisePage();
    const { page } = opened;
    // A block read waits for five answers of the reader: 7 s in all, while
    // each stays within the library's 2 s read time-out.
    await control('delay hf 0 1400');
    const first = await page.evaluate(async () => {
      const r = await reader.M1ReadBlock(4, 0);
      window.second = reader.M1ReadBlock(5, 0);
      return r;
    });
    assert.deepEqual([first.FunctionID, first.Result, first.UID], [5, -100, 0]);
    // The first read's reply comes late, echoing its UID, with block 4, after
    // the second call went out; from then on the reader answers at once.
    const late = await page.waitForFunction((S) => {
      const fields = (m) => m.text.split(S);
      const [one, two] = wire.filter((m) => m.sent);
      const i = wire.findIndex((m) => !m.sent && fields(m)[2] === fields(one)[1]);
      return i >= 0 && { afterSecond: i > wire.indexOf(two), reply: fields(wire[i]) };
    }, S, { timeout: GENEROUS_MS });
    const { afterSecond, reply } = await late.jsonValue();
    assert.ok(afterSecond, 'the late reply came before the second call');
    assert.deepEqual([reply[0], reply[1], reply[5]], ['5', '1', B4]);
    await control('delay hf 0 0');
    const second = await page.evaluate(() => second);
    assert.ok(second.Result === -100 || (second.Result === 1 && second.strData === B5 && second.UID === 0),
              JSON.stringify(second));
  } finally {
    await control('delay hf 0 0');
    await control('remove hf 0');
    await control(`place hf 0 ${CARD}`);
    if (opened) await opened.close();
  }
});

// A value holding the split character would shift every field after it
// (a KeyString ending in one turned a block write into a card number
// request): such a call sends nothing and answers -101. Block 5 of the
// card, so that block 4 stays as the README example reads it.
const SPLIT_REFUSED = { type: 'Result', FunctionID: 6, Result: -101, UID: 0, ReaderID: 0,
                        CardNo: '', strData: '', ValData: 0 };
const SPLIT_CALLS = {
  // The refusals reach the reply handlers, in call order, before the reply
  // of the write that goes out.
  callback: async () => {
    const seen = [];
    reader.onResult((r) => { if (r.FunctionID === 6) seen.push(r); });
    const calls = [
      () => reader.M1WriteBlock(5, 'Hello\uFFFAWorld', 1),
      () => { reader.KeyString = 'FFFFFFFFFFFF\uFFFA'; reader.M1WriteBlock(5, 'Hello', 1); },
      () => { reader.KeyString = 'FFFFFFFFFFFF'; reader.DesKey = '\uFFFA'; reader.M1WriteBlock(5, 'Hello', 1); },
      () => { reader.DesKey = ''; reader.M1WriteBlock(5, 'Hello World', 1); },
    ];
    calls.forEach((c) => c());
    const deadline = Date.now() + GENEROUS_MS;
    while (seen.length < calls.length && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 20));
    return seen.map(({ target, ...r }) => r);
  },
  promise: async () => {
    const out = [];
    out.push(await reader.M1WriteBlock(5, 'Hello\uFFFAWorld', 1));
    reader.KeyString = 'FFFFFFFFFFFF\uFFFA';
    out.push(await reader.M1WriteBlock(5, 'Hello', 1));
    reader.KeyString = 'FFFFFFFFFFFF';
    reader.DesKey = '\uFFFA';
    out.push(await reader.M1WriteBlock(5, 'Hello', 1));
    reader.DesKey = '';
    out.push(await reader.M1WriteBlock(5, 'Hello World', 1));
    return out;
  },
};

for (const kind of ['callback', 'promise']) {
  test(`${kind} style: a value holding U+FFFA is refused with -101 and nothing sent; text without it goes out`, async () => {
    const { page, sent, close } = await openPage(kind);
    await page.evaluate(() => { window.reader = KIVORFIDReader.createNew(); reader.TryConnect(); });
    await page.waitForFunction(() => reader.Connected());
    const results = await page.evaluate(`const GENEROUS_MS = ${GENEROUS_MS}; (${SPLIT_CALLS[kind]})()`);
    assert.deepEqual(results.slice(0, 3), [SPLIT_REFUSED, SPLIT_REFUSED, SPLIT_REFUSED], kind);
    const written = results[3];
    assert.deepEqual([written.FunctionID, written.Result, written.strData],
                     [6, 1, '48656c6c6f20576f726c640000000000'], kind);
    assert.deepEqual(sent.filter((m) => !m.startsWith('Ver:') && !m.startsWith('Tick:')),
                     ['M1WriteBlock:' + [...initialHeader(kind), '6'].join(S) + S + ['5', 'Hello World', '1'].join(S)],
                     kind);
    await close();
  });
}

// Every command method: FunctionID, method, command name when it is not the
// method's own, and the number of parameters.
const METHODS = [
  [0, 'RequestTypeACardNo', '', 2], [1, 'RequestTypeBCardNo', '', 0], [2, 'Request15693CardUID', '', 0],
  [3, 'RequestChinaIDCardNo', '', 0], [4, 'RequestCardNo', '', 0], [5, 'M1ReadBlock', '', 2],
  [6, 'M1WriteBlock', '', 3], [7, 'M1ReadSector', '', 2], [8, 'M1WriteSector', '', 3],
  [9, 'M1IntialValue', '', 2], [10, 'M1GetValue', '', 1], [11, 'M1IncreaseValue', '', 2],
  [12, 'M1DecreaseValue', '', 2], [13, 'Beep', '', 3], [14, 'Ver', '', 0], [15, 'Tick', '', 0],
  [16, 'LED', '', 5], [17, 'ACPUReset', 'typeacpureset', 0], [19, 'CPUCOS', 'CPUCos', 1],
  [20, 'SAMReset', '', 1], [21, 'SAMCOS', 'SAMCos', 2], [22, 'Des', 'DES', 2],
  [23, 'G2_Inventory', '', 1], [24, 'G2_Read', '', 4], [25, 'G2_Write', '', 4], [26, 'G2_WriteEPC', '', 1],
  [27, 'G2_KillTag', '', 0], [28, 'G2_SetProtected', '', 2], [29, 'G2_Earse', '', 3],
  [30, 'G2_SetReadProtected', '', 0], [31, 'G2_SetUnlockReadProtected', '', 0], [32, 'G2_SetEASAlert', '', 1],
  [33, 'G2_LockUser', '', 1], [34, 'SinoPecCard_GetInfo', '', 0], [35, 'SinoPecCard_GetBalance', '', 1],
  [36, 'SinoPecCard_GetRecord', '', 2], [37, 'ISO15693ReadBlock', '', 3], [38, 'ISO15693WriteBlock', '', 3],
  [39, 'ISO15693LockBlock', '', 1], [40, 'ISO15693WriteAFI', '', 1], [41, 'ISO15693LockAFI', '', 0],
  [42, 'ISO15693WriteDSFID', '', 1], [43, 'ISO15693LockDSFID', '', 0], [44, 'ISO15693GetInformation', '', 0],
  [45, 'DownKey', '', 2], [46, 'NTAG_Auth', '', 0], [47, 'NTAG_Read', '', 3], [48, 'NTAG_Write', '', 4],
  [49, 'NTAG_Counter', '', 0], [50, 'NTAG_Sign', '', 0], [51, 'NDEF_AddRecord', '', 2],
  [52, 'NDEF_ClearAllRecords', '', 0], [53, 'NDEF_Write', '', 0], [54, 'NDEF_Read', '', 0],
  [55, 'Vetra_RquestCardNo', '', 0], [56, 'Vetra_GetPublicInfo', '', 0], [57, 'Vetra_SetPublicInfo', '', 2],
  [58, 'Vetra_GetHolderInfo', '', 1], [59, 'Vetra_SetHolderInfo', '', 2], [60, 'Vetra_ReadUserFile', '', 4],
  [61, 'Vetra_WriteUserFile', '', 4], [62, 'Vetra_GetValue', '', 0], [63, 'Vetra_IncreaseValue', '', 2],
  [64, 'Vetra_DecreaseValue', '', 2], [65, 'Vetra_GetRecords', '', 0], [66, 'Vetra_ChangeKey', '', 2],
  [67, 'GetTeminateCode', '', 1], [68, 'ShowImage', '', 1], [69, 'ShowText', '', 1],
  [70, 'MultiInventory15693Start', '', 0], [71, 'MultiInventory15693Stop', '', 0],
  [72, 'ISO15693WriteMultiBlock', '', 3], [75, 'GetLFCardUID', '', 2], [76, 'CardUIDFormat', '', 3],
];

test('every command method sends its command name, FunctionID and parameters in order', async () => {
  for (const kind of ['callback', 'promise']) {
    const { page, close } = await openPage(kind);
    const methods = METHODS.filter(([fid]) => kind === 'callback' || fid !== 15);
    const sent = await page.evaluate(async ([methods, queued, generousMs]) => {
      // A connection that opens when asked and keeps what is sent on it.
      window.out = [];
      window.WebSocket = class {
        constructor(url) { window.sock = this; this.url = url; }
        send(m) { window.out.push(m); }
        close() {}
      };
      const reader = KIVORFIDReader.createNew();
      reader.TryConnect();
      sock.onopen({});
      out.length = 0;   // the callback script's own Ver has not left yet
      reader.KeyString = '0A0B0C0D';
      reader.DesKey = 'k';
      for (const [fid, method, , n] of methods) {
        reader.UID = 100 + fid;   // the page's own, sent as it is
        reader[method](...Array.from({ length: n }, (_, i) => 'p' + fid + '_' + i));
      }
      // The callback script sends its queue, its own Ver first, one every 100 ms.
      const want = methods.length + (queued ? 1 : 0);
      const deadline = Date.now() + want * 100 + generousMs;
      while (window.out.length < want && Date.now() < deadline)
        await new Promise((r) => setTimeout(r, 50));
      return [sock.url, window.out.slice()];
    }, [methods, kind === 'callback', GENEROUS_MS]);
    assert.equal(sent[0], 'ws://127.0.0.1:8009/KIVORFIDReader', kind);
    const requests = sent[1].filter((m) => !(kind === 'callback' && m.startsWith('Ver:') && m.split(S)[1] === '0'));
    const expected = methods.map(([fid, method, name, n]) => {
      const header = ['1', String(100 + fid), '1', '0', '0A0B0C0D', '0', '0', '1', '0', '0', '0', '0', 'k', '0', String(fid)];
      const params = Array.from({ length: n }, (_, i) => 'p' + fid + '_' + i);
      return (name || method) + ':' + header.join(S) + S + params.join(S);
    });
    assert.deepEqual(requests, expected, kind);
    await close();
  }
});

test('the README promise example reads block 4, and tells when the service is not there', async () => {
  const cases = [
    { name: 'service running', setup: null },
    // What a page meets when no service runs: the script port does not answer.
    { name: 'scripts not served', setup: (p) => p.route('http://127.0.0.1:8008/**', (r) => r.abort()) },
  ];
  for (const c of cases) {
    const context = await browser.newContext();
    const page = await context.newPage();
    if (c.setup) await c.setup(page);
    await page.goto(`http://127.0.0.1:${PAGE_PORT}/readme-promise.html`);
    await page.waitForFunction(() => document.body && document.body.textContent !== '', null, { timeout: GENEROUS_MS });
    const shown = await page.evaluate(() => document.body.textContent);
    if (c.setup) {
      assert.equal(shown, 'The card service is not running.', c.name);
    } else {
      const r = JSON.parse(shown);
      assert.deepEqual([r.FunctionID, r.Result, r.CardNo], [5, 1, '01020304'], c.name);
      // Block 4 as text: its first bytes 00 11 22 33 are characters of their own.
      assert.ok(r.strData.startsWith('\u0000\u0011"3'), JSON.stringify(r.strData));
    }
    await context.close();
  }
});

// A browser sends all of a host's cookies, whatever its port, on one header
// line, text beyond ASCII as UTF-8: these make Chromium's Cookie line 7,836
// characters and 23,436 bytes, for the script request as for the handshake.
test('a page whose host holds large cookies of text beyond ASCII loads a script and reads a block', async () => {
  const cookies = Array.from({ length: 6 }, (_, i) => `c${i}=${'\u65e5'.repeat(1300)}`);
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${PAGE_PORT}/promise.html`);
  await page.evaluate((cookies) => { for (const c of cookies) document.cookie = c; }, cookies);
  // Loaded again, the script request carries them too.
  await page.reload();
  assert.equal(await page.evaluate(() => document.cookie), cookies.join('; '), 'the browser did not keep the cookies');
  assert.equal(await page.evaluate(() => typeof KIVORFIDReader), 'object', 'the script was not served');
  await page.evaluate(() => { window.reader = KIVORFIDReader.createNew(); reader.TryConnect(); });
  await page.waitForFunction(() => reader.Connected(), null, { timeout: GENEROUS_MS });
  const block = await page.evaluate(() => reader.M1ReadBlock(4, 0));
  assert.deepEqual([block.FunctionID, block.Result, block.strData], [5, 1, '00112233445566778899aabbccddeeff']);
  await context.close();
});
