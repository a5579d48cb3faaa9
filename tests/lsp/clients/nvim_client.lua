-- Neovim's own LSP client against `oxle server`: open a Makefile whose recipe is indented with
-- spaces, wait for the findings, apply the preferred quick fix of a code action, format the rest
-- and check the buffer. Run as
--   OXLE_BINARY=... OXLE_CLIENT_DIR=... nvim --headless -u NONE -c 'luafile nvim_client.lua'
-- It quits with status 0 when every check held, else prints what failed and quits with 1.

local timeout_ms = 10000

local function fail(message)
  io.stderr:write('nvim client: ' .. message .. '\n')
  vim.cmd('cquit 1')
end

local function check(condition, message)
  if not condition then error(message, 0) end
end

local function buffer_text(bufnr)
  return table.concat(vim.api.nvim_buf_get_lines(bufnr, 0, -1, false), '\n') .. '\n'
end

local function run()
  local oxle = os.getenv('OXLE_BINARY')
  local dir = os.getenv('OXLE_CLIENT_DIR')
  check(oxle and dir, 'OXLE_BINARY and OXLE_CLIENT_DIR must be set')
  local path = dir .. '/Makefile'
  local file = assert(io.open(path, 'w'))
  file:write('out:\n    echo one\n    echo two\n')
  file:close()

  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local bufnr = vim.api.nvim_get_current_buf()

  -- This Neovim applies workspace edits with documentChanges but does not say so; the server
  -- offers code actions only to clients that do.
  local capabilities = vim.tbl_deep_extend('force', vim.lsp.protocol.make_client_capabilities(),
    { workspace = { workspaceEdit = { documentChanges = true } } })
  local server_messages = {}
  local client_id = vim.lsp.start_client({
    name = 'oxle',
    cmd = { oxle, 'server' },
    root_dir = dir,
    capabilities = capabilities,
    handlers = {
      ['window/showMessage'] = function(_, result) table.insert(server_messages, result.message) end,
    },
  })
  check(client_id, 'the server did not start')
  vim.lsp.buf_attach_client(bufnr, client_id)
  local client = vim.lsp.get_client_by_id(client_id)

  check(vim.wait(timeout_ms, function() return #vim.diagnostic.get(bufnr) == 2 end, 10),
    'no diagnostics arrived: ' .. vim.inspect(vim.diagnostic.get(bufnr)) .. vim.inspect(server_messages))
  local found = vim.diagnostic.get(bufnr)
  table.sort(found, function(a, b) return a.lnum < b.lnum end)
  check(found[1].lnum == 1 and found[1].col == 0 and found[1].end_col == 4, 'range: ' .. vim.inspect(found[1]))
  check(found[1].severity == vim.diagnostic.severity.ERROR, 'severity: ' .. vim.inspect(found[1]))
  check(found[1].source == 'oxle', 'source: ' .. vim.inspect(found[1]))
  check(found[1].message == 'Recipe must be indented with tab, not spaces', 'message: ' .. vim.inspect(found[1]))
  check(found[1].user_data.lsp.code == 'MK001', 'code: ' .. vim.inspect(found[1]))

  -- The quick fix for the finding under the cursor, as the code-action menu would ask for it.
  vim.api.nvim_win_set_cursor(0, { 2, 2 })
  local params = vim.lsp.util.make_range_params()
  params.context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(bufnr), only = { 'quickfix' } }
  local response = client.request_sync('textDocument/codeAction', params, timeout_ms, bufnr)
  check(response and not response.err, 'codeAction failed: ' .. vim.inspect(response))
  local actions = response.result
  check(#actions == 1 and actions[1].isPreferred and actions[1].kind == 'quickfix', 'actions: ' .. vim.inspect(actions))
  vim.lsp.util.apply_workspace_edit(actions[1].edit, client.offset_encoding)
  check(buffer_text(bufnr) == 'out:\n\techo one\n    echo two\n', 'after the quick fix: ' .. vim.inspect(buffer_text(bufnr)))

  -- The edit reached the server as a change: one finding is left.
  check(vim.wait(timeout_ms, function() return #vim.diagnostic.get(bufnr) == 1 end, 10),
    'diagnostics after the quick fix: ' .. vim.inspect(vim.diagnostic.get(bufnr)))
  check(vim.diagnostic.get(bufnr)[1].lnum == 2, 'the finding left: ' .. vim.inspect(vim.diagnostic.get(bufnr)))

  vim.lsp.buf.formatting_sync(nil, timeout_ms)
  check(buffer_text(bufnr) == 'out:\n\techo one\n\techo two\n', 'after formatting: ' .. vim.inspect(buffer_text(bufnr)))
  check(vim.wait(timeout_ms, function() return #vim.diagnostic.get(bufnr) == 0 end, 10),
    'diagnostics after formatting: ' .. vim.inspect(vim.diagnostic.get(bufnr)))
  check(#server_messages == 0, 'the server complained: ' .. vim.inspect(server_messages))

  client.stop()
  check(vim.wait(timeout_ms, function() return client.is_stopped() end, 10), 'the server did not stop')
end

local ok, message = pcall(run)
if ok then
  vim.cmd('qall!')
else
  fail(tostring(message))
end
