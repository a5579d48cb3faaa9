// The protocol's reference client library against `oxle server` over standard input and output:
// initialize, open, change, the published diagnostics, codeAction, formatting, documentSymbol,
// shutdown and exit, each answer checked for its shape (the library's own type guards) and its
// content. Run as
//   NODE_PATH=.../node_modules node node_client.js OXLE_BINARY DIRECTORY
// Exits with 0 when every check held, else prints what failed and exits with 1.

'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const path = require('node:path');
const lsp = require('vscode-languageserver-protocol/node');

const [oxle, directory] = process.argv.slice(2);
const timeoutMs = 20000;

// Published diagnostics in arrival order, and the waiters for the next ones.
class Publications {
  constructor() {
    this.arrived = [];
    this.waiters = [];
  }
  push(params) {
    const waiter = this.waiters.shift();
    if (waiter) waiter(params);
    else this.arrived.push(params);
  }
  next() {
    if (this.arrived.length > 0) return Promise.resolve(this.arrived.shift());
    return new Promise((resolve) => this.waiters.push(resolve));
  }
}

function range(startLine, startCharacter, endLine, endCharacter) {
  return { start: { line: startLine, character: startCharacter }, end: { line: endLine, character: endCharacter } };
}

function recipeFinding(line) {
  return {
    code: 'MK001',
    codeDescription: { href: 'https://oxle.dev/rules/mk001.md' },
    message: 'Recipe must be indented with tab, not spaces',
    range: range(line, 0, line, 4),
    severity: lsp.DiagnosticSeverity.Error,
    source: 'oxle',
  };
}

function checkDiagnostics(params, uri, version, expected) {
  assert.deepEqual(params, { diagnostics: expected, uri, version });
  for (const diagnostic of params.diagnostics) assert.ok(lsp.Diagnostic.is(diagnostic), JSON.stringify(diagnostic));
}

async function run() {
  const server = spawn(oxle, ['server'], { cwd: directory, stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => server.on('exit', (code, signal) => resolve({ code, signal })));
  const connection = lsp.createProtocolConnection(
    new lsp.StreamMessageReader(server.stdout), new lsp.StreamMessageWriter(server.stdin));
  const publications = new Publications();
  const shown = [];
  const registrations = [];
  connection.onNotification(lsp.PublishDiagnosticsNotification.type, (params) => publications.push(params));
  connection.onNotification(lsp.ShowMessageNotification.type, (params) => shown.push(params));
  connection.onRequest(lsp.RegistrationRequest.type, (params) => {
    registrations.push(params);
    return null;
  });
  connection.listen();

  const initialized = await connection.sendRequest(lsp.InitializeRequest.type, {
    processId: process.pid,
    rootUri: pathToFileURL(directory).href,
    capabilities: {
      workspace: { workspaceEdit: { documentChanges: true }, didChangeWatchedFiles: { dynamicRegistration: true } },
      textDocument: {
        synchronization: { didSave: true },
        codeAction: { codeActionLiteralSupport: { codeActionKind: { valueSet: ['quickfix', 'source.fixAll'] } } },
        publishDiagnostics: { versionSupport: true },
      },
    },
  });
  assert.deepEqual(initialized.capabilities, {
    codeActionProvider: { codeActionKinds: ['quickfix', 'source.fixAll.oxle'] },
    documentFormattingProvider: true,
    documentSymbolProvider: true,
    positionEncoding: 'utf-16',
    textDocumentSync: { change: lsp.TextDocumentSyncKind.Incremental, openClose: true, save: true },
  });
  assert.equal(initialized.serverInfo.name, 'oxle');
  await connection.sendNotification(lsp.InitializedNotification.type, {});

  const uri = pathToFileURL(path.join(directory, 'Makefile')).href;
  const text = 'out:\n    echo one\n';
  await connection.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'make', version: 1, text },
  });
  checkDiagnostics(await publications.next(), uri, 1, [recipeFinding(1)]);
  assert.equal(registrations.length, 1);
  assert.equal(registrations[0].registrations[0].method, 'workspace/didChangeWatchedFiles');

  // An incremental change: a second recipe line, with an astral character before the spaces'
  // end so that UTF-16 counting matters for the range that follows.
  await connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [{ range: range(2, 0, 2, 0), text: '    echo \u{1F600} two\n' }],
  });
  checkDiagnostics(await publications.next(), uri, 2, [recipeFinding(1), recipeFinding(2)]);
  const changed = 'out:\n    echo one\n    echo \u{1F600} two\n';

  const actions = await connection.sendRequest(lsp.CodeActionRequest.type, {
    textDocument: { uri },
    range: range(2, 1, 2, 1),
    context: { diagnostics: [recipeFinding(2)] },
  });
  const replaced = (newText) => ({
    documentChanges: [{ textDocument: { uri, version: 2 }, edits: [{ range: range(0, 0, 3, 0), newText }] }],
  });
  assert.deepEqual(actions, [
    {
      title: 'Replace spaces with tab',
      kind: lsp.CodeActionKind.QuickFix,
      isPreferred: true,
      diagnostics: [recipeFinding(2)],
      edit: replaced('out:\n    echo one\n\techo \u{1F600} two\n'),
    },
    {
      title: 'Apply all applicable Oxle fixes',
      kind: 'source.fixAll.oxle',
      edit: replaced('out:\n\techo one\n\techo \u{1F600} two\n'),
    },
  ]);
  for (const action of actions) {
    assert.ok(lsp.CodeAction.is(action) && lsp.WorkspaceEdit.is(action.edit), JSON.stringify(action));
    assert.ok(lsp.TextDocumentEdit.is(action.edit.documentChanges[0]), JSON.stringify(action));
  }
  const onlyFixAll = await connection.sendRequest(lsp.CodeActionRequest.type, {
    textDocument: { uri }, range: range(0, 0, 0, 0), context: { diagnostics: [], only: [lsp.CodeActionKind.SourceFixAll] },
  });
  assert.deepEqual(onlyFixAll.map((action) => action.kind), ['source.fixAll.oxle']);

  const edits = await connection.sendRequest(lsp.DocumentFormattingRequest.type, {
    textDocument: { uri }, options: { tabSize: 8, insertSpaces: false },
  });
  assert.deepEqual(edits, [{ range: range(0, 0, 3, 0), newText: 'out:\n\techo one\n\techo \u{1F600} two\n' }]);
  for (const edit of edits) assert.ok(lsp.TextEdit.is(edit), JSON.stringify(edit));

  const symbols = await connection.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: { uri } });
  assert.deepEqual(symbols, [{ name: 'out', kind: lsp.SymbolKind.Function, location: { uri, range: range(0, 0, 0, 0) } }]);
  // The library has no guard for SymbolInformation: its location is checked, and that it is no
  // DocumentSymbol, which a client tells apart by shape.
  for (const symbol of symbols) {
    assert.ok(lsp.Location.is(symbol.location) && !lsp.DocumentSymbol.is(symbol), JSON.stringify(symbol));
  }

  // A request for a document that is not open is an error the library raises as such.
  await assert.rejects(
    connection.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: { uri: uri + '.missing' } }),
    (error) => error.code === lsp.ErrorCodes.InvalidParams && error.message === 'Document is not open');

  await connection.sendNotification(lsp.DidCloseTextDocumentNotification.type, { textDocument: { uri } });
  assert.deepEqual(await publications.next(), { diagnostics: [], uri });
  assert.deepEqual(shown, []);

  assert.equal(await connection.sendRequest(lsp.ShutdownRequest.type), null);
  await connection.sendNotification(lsp.ExitNotification.type);
  assert.deepEqual(await exited, { code: 0, signal: null });
  connection.dispose();
}

const guard = setTimeout(() => {
  console.error(`node client: no end after ${timeoutMs} ms`);
  process.exit(1);
}, timeoutMs);

run().then(
  () => {
    clearTimeout(guard);
    process.exit(0);
  },
  (error) => {
    console.error(`node client: ${error.stack || error}`);
    process.exit(1);
  });
