// Parses PowerShell scripts with tree-sitter's PowerShell grammar and fails on any syntax
// error, so a script that only ever runs on Windows cannot break unseen. The parser comes from
// scripts/fetch_tools.sh.
//   node check_powershell.mjs SCRIPT.ps1... [--embedded HEADER]
// --embedded: HEADER must also hold the first script, byte for byte, as the literal
// R"ps1(...)ps1" that the program ships.
import {readFileSync} from 'node:fs';
import {fileURLToPath} from 'node:url';

const tools = new URL('../.cache/npm-tools/', import.meta.url);

function fail(message) {
    console.error(message);
    process.exit(1);
}

let runtime;
try {
    runtime = await import(new URL('web-tree-sitter/tree-sitter.js', tools));
} catch (error) {
    fail(`no PowerShell parser in ${fileURLToPath(tools)} (run scripts/fetch_tools.sh): ${error}`);
}
const {Parser, Language} = runtime;
await Parser.init();
const parser = new Parser();
parser.setLanguage(await Language.load(
    fileURLToPath(new URL('tree-sitter-powershell/tree-sitter-powershell.wasm', tools))));

// Every ERROR or MISSING node of the text, as "line:column what".
function syntaxErrors(text) {
    const found = [];
    const visit = (node) => {
        if (node.isError || node.isMissing) {
            const {row, column} = node.startPosition;
            const what = node.isMissing ? `missing ${node.type}`
                                        : `cannot read "${node.text.split('\n')[0].slice(0, 60)}"`;
            found.push(`${row + 1}:${column + 1} ${what}`);
        }
        if (node.hasError || node.isMissing)
            for (const child of node.children)
                visit(child);
    };
    const tree = parser.parse(text);
    visit(tree.rootNode);
    tree.delete();
    return found;
}

// The parser must tell broken PowerShell from sound PowerShell, else its silence proves
// nothing.
const broken = [
    [ 'an unclosed block', 'if ($a) {\n    Write-Output 1\n' ],
    [ 'an unclosed parameter list', 'function Test-It( { }\n' ],
    [ 'an unclosed array', '$items = @(1, 2\n' ],
    [ 'an unterminated string', "$name = 'velka\n" ],
    [ 'a catch without its block', 'try { $a = 1 } catch\n' ],
    [ 'a stray closing brace', '$a = 1 }\n' ],
    [ 'an operator without its operand', '$a = 1 -eq\n' ],
];
for (const [what, text] of broken) {
    if (syntaxErrors(text).length === 0)
        fail(`the parser accepts ${what}: it cannot check anything`);
}
const sound =
    "param([int]$AppPid)\ntry {\n    Wait-Process -Id $AppPid -Timeout 60\n} catch {\n}\n" +
    "foreach ($item in @(Get-ChildItem -LiteralPath 'C:\\x' -Force)) {\n" +
    "    $null = [System.IO.Path]::GetFileName($item.FullName)\n}\n";
if (syntaxErrors(sound).length !== 0)
    fail(`the parser rejects sound PowerShell: ${syntaxErrors(sound).join('; ')}`);

const args = process.argv.slice(2);
const at = args.indexOf('--embedded');
const header = at >= 0 ? args[at + 1] : undefined;
const scripts = at >= 0 ? args.slice(0, at).concat(args.slice(at + 2)) : args;
if (scripts.length === 0 || (at >= 0 && !header))
    fail('usage: node check_powershell.mjs SCRIPT.ps1... [--embedded HEADER]');

let failures = 0;
for (const script of scripts) {
    const errors = syntaxErrors(readFileSync(script, 'utf8'));
    for (const error of errors)
        console.error(`${script}:${error}`);
    failures += errors.length;
    console.log(`${script}: ${errors.length === 0 ? 'parses' : `${errors.length} syntax errors`}`);
}
if (header) {
    const literal = `R"ps1(${readFileSync(scripts[0], 'latin1')})ps1"`;
    if (!readFileSync(header, 'latin1').includes(literal)) {
        console.error(`${header} does not hold ${scripts[0]} as it is`);
        ++failures;
    }
}
process.exit(failures === 0 ? 0 : 1);
